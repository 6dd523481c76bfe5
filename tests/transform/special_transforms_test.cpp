// Identity, constant white, XYZ compression, CMYK channels and gray-indexed tables.
#include <cmath>
#include <string>

#include "runtime/qor_ref.h"
#include "runtime/qor_string.h"
#include "transform/special_transforms.h"
#include "transform_fixture.h"

namespace {

using SpecialTest = TransformTest;

// Mirrors one 'PXYZ' pixel, four 16-bit words with the unused one first, so arrays of it can be
// passed directly as pixel buffers.
struct XYZPixel {
  uint16_t pad, x, y, z;
};

TEST_F(SpecialTest, CompressionPullsXAndZTowardY) {
  QORRef<QORTransform> identity(MakeCompressXYZ(engine, 1.0));
  // Factor 1 changes nothing, so the factory returns an identity transform that still reports XYZ
  // at both ends.
  EXPECT_NE(dynamic_cast<QORNOPTransform*>(identity.Get()), nullptr);
  EXPECT_EQ(identity->SourceIsXYZ(), 1);
  EXPECT_EQ(identity->DestinationIsXYZ(), 1);

  // The first pixel has X above and Z below Y, the second is neutral and must not change at any
  // factor, and the third has the widest possible gap between X and Y.
  const XYZPixel in[3] = {{9, 40000, 20000, 100}, {0, 30000, 30000, 30000}, {0, 0, 65535, 65535}};
  struct Case {
    double factor;
    uint32_t k;
  } cases[] = {{0.0, 0}, {0.5, 2048}, {9.0, 32768}, {-1.0, 0}, {1.00006, 4096 + 0}, {0.0001221, 1}};
  for (const Case& c : cases) {
    QORRef<QORTransform> t(MakeCompressXYZ(engine, c.factor));
    auto* compress = dynamic_cast<QORCompressXYZ*>(t.Get());
    if (c.k == 4096) {
      EXPECT_EQ(compress, nullptr);
      continue;
    }
    ASSERT_NE(compress, nullptr) << c.factor;
    EXPECT_EQ(compress->Factor(), c.k) << c.factor;
    XYZPixel out[3];
    t->ApplyPacked(in, out, 3, QORPacking_PXYZ, QORPacking_PXYZ, 0);
    for (int i = 0; i < 3; ++i) {
      const int32_t k = int32_t(c.k);
      auto expect = [&](int32_t v, int32_t y) {
        // Floor matters for negative differences. At factor 0.5, Z 100 against Y 20000 gives
        // -9949.5, which floors to -9950 and yields 10050; truncating toward zero would give
        // 10051.
        const int64_t r = int64_t(y) + int64_t(std::floor((double(v - y) * k + 2048) / 4096));
        // The largest factor needs both limits: the first pixel's X reaches 20000 + 20000 * 8 =
        // 180000 and its Z falls to -139200.
        return uint16_t(r < 0 ? 0 : r > 65535 ? 65535 : r);
      };
      EXPECT_EQ(out[i].pad, in[i].pad);
      EXPECT_EQ(out[i].y, in[i].y);
      EXPECT_EQ(out[i].x, expect(in[i].x, in[i].y)) << c.factor << " " << i;
      EXPECT_EQ(out[i].z, expect(in[i].z, in[i].y)) << c.factor << " " << i;
    }
    if (c.k == 0) {
      EXPECT_EQ(out[0].x, in[0].y);  // factor 0: neutral
    }
    int32_t m[9];
    ASSERT_TRUE(t->GetMatrix(m));
    // The matrix holds 1.0 as 65536 while k holds it as 4096, hence the factor 16. In each row the
    // coefficients add up to 65536, so neutral pixels stay neutral; at factor 0.5 the X row is
    // 32768, 32768, 0.
    const int32_t s = int32_t(c.k) * 16;
    EXPECT_EQ(std::vector<int32_t>(m, m + 9),
              (std::vector<int32_t>{s, 65536 - s, 0, 0, 65536, 0, 0, 65536 - s, s}));
  }
  // In place.
  XYZPixel px[1] = {{0, 40000, 20000, 100}};
  QORRef<QORTransform> half(MakeCompressXYZ(engine, 0.5));
  // Source and destination are the same buffer, so the results must match those of separate
  // buffers.
  half->ApplyPacked(px, px, 1, QORPacking_PXYZ, QORPacking_PXYZ, 0);
  EXPECT_EQ(px[0].x, 30000);
  EXPECT_EQ(px[0].z, 10050);
  // A NaN fails every ordered comparison, so limiting the range would not reliably catch it; it is
  // refused as a bad parameter.
  EXPECT_EQ(CodeOf([&] { MakeCompressXYZ(engine, std::nan("")); }), QOR_ERR_PARM);
}

TEST_F(SpecialTest, ExtractAndSubsetCMYK) {
  const uint16_t cmyk[8] = {1, 2, 3, 4, 10, 20, 30, 40};
  // The channel argument is a single bit, with bit i selecting the i-th ink of each pixel.
  const uint32_t channels[4] = {1, 2, 4, 8};
  for (int i = 0; i < 4; ++i) {
    QORRef<QORTransform> t(new (engine) QORExtractCMYK(engine, channels[i]));
    EXPECT_EQ(t->nativeInputs[0], uint32_t(QORPacking_CMYK));
    EXPECT_EQ(t->nativeOutputs[0], uint32_t(QORPacking_G15K));
    uint16_t out[2];
    t->ApplyPacked(cmyk, out, 2, QORPacking_CMYK, QORPacking_G15K, 0);
    EXPECT_EQ(out[0], cmyk[i]);
    EXPECT_EQ(out[1], cmyk[4 + i]);
  }
  QORRef<QORTransform> bad(new (engine) QORExtractCMYK(engine, 3));
  uint16_t out[2];
  // Two bits at once name no single channel. The constructor accepts the value, and the error is
  // raised only when pixels are applied.
  EXPECT_EQ(CodeOf([&] { bad->ApplyPacked(cmyk, out, 2, QORPacking_CMYK, QORPacking_G15K, 0); }), QOR_ERR_GEN);

  // Bits 0 and 2 keep the first and third inks; the channels whose bit is clear are written as
  // 255.
  QORRef<QORTransform> subset(new (engine) QORSubsetCMYK(engine, 0b0101));
  EXPECT_EQ(subset->Is8Bit(), 1);
  EXPECT_EQ(subset->nativeInputs[0], uint32_t(QORPacking_cmyk));
  const uint8_t in8[8] = {10, 20, 30, 40, 50, 60, 70, 80};
  uint8_t out8[8];
  subset->ApplyPacked(in8, out8, 2, QORPacking_cmyk, QORPacking_cmyk, 0);
  const uint8_t expected[8] = {10, 255, 30, 255, 50, 255, 70, 255};
  EXPECT_EQ(std::vector<uint8_t>(out8, out8 + 8), std::vector<uint8_t>(expected, expected + 8));
}

TEST_F(SpecialTest, NullWhiteIgnoresItsSource) {
  QORRef<QORTransform> white(new (engine) QORNullWhiteXYZ(engine));
  EXPECT_EQ(white->SourceSpace(), 0u);
  EXPECT_EQ(white->DestinationIsXYZ(), 1);
  XYZPixel out[3];
  // The pattern makes untouched words visible, so the zero in pad shows that the unused word is
  // written too.
  std::memset(out, 0xAB, sizeof out);
  // The source pointer may be null because the output is constant and no source pixel is read.
  white->ApplyPacked(nullptr, out, 3, QORPacking_null, QORPacking_PXYZ, 0);
  for (const XYZPixel& p : out) {
    EXPECT_EQ(p.pad, 0);
    EXPECT_EQ(p.x, 32768);
    EXPECT_EQ(p.y, 32768);
    EXPECT_EQ(p.z, 32768);
  }
}

TEST_F(SpecialTest, IdentityShaderDescription) {
  QORRef<QORTransform> t(new (engine) QORNOPTransform(engine, 0, kRGB, 0));
  char name[64];
  t->ShaderFunctionName(FourCC("safs"), 3, name, sizeof name, 0, 0);
  EXPECT_STREQ(name, "QORNOP3");
  EXPECT_EQ(t->ShaderFamily(FourCC("safs")), FourCC("null"));
  EXPECT_EQ(t->ShaderParameterCount(FourCC("safs")), 0u);
  struct Case {
    const char* language;
    // An unknown language still yields a valid, empty string and a count of 1, not a null pointer.
    const char* text;
  } cases[] = {
      {"safs", "void f (inout vec4 color)\n{\n}\n"},
      {"scfs", "void f (inout float4 color)\n{\n\tcolor = color;\n}\n"},
      {"shfs", "void f (inout float4 color)\n{\n}\n"},
      {"abcd", ""},
  };
  for (const Case& c : cases) {
    QORString* text = nullptr;
    uint32_t count = 0;
    const char* l = c.language;
    t->ShaderSource(QOR_FOURCC(l[0], l[1], l[2], l[3]), "f", &text, &count);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(count, 1u);
    EXPECT_STREQ(text->ASCII(), c.text) << c.language;
    // Each ShaderSource call gives the caller a reference, which has to be released on every pass.
    text->UnReference();
  }
}

class TableTest : public TransformTest {
 protected:
  // The table's answers for G15K inputs, loaded around the apply as a procedure does.
  std::vector<uint8_t> Lookup(QORTransform* t, const std::vector<uint16_t>& in, uint32_t outPacking) {
    // Sized in bytes for the requested packing, so a caller can view the result as 'G15K' words or
    // as whole XYZ pixels.
    std::vector<uint8_t> out(in.size() * BytesPerPixel(outPacking));
    t->ApplyBuffer(in.data(), out.data(), uint32_t(in.size()), QORPacking_G15K, outPacking, 0);
    return out;
  }
};

TEST_F(TableTest, OneEntryFillsEveryPixel) {
  const uint16_t entry[4] = {0, 1, 2, 3};
  QORRef<QORTransform> t(MakeTableTransform(engine, kRGB, 1, QORPacking_PRGB, entry, false));
  EXPECT_TRUE(t->IsSampleable());
  EXPECT_EQ(t->nativeInputs[0], uint32_t(QORPacking_G15K));
  EXPECT_EQ(t->nativeOutputs[0], uint32_t(QORPacking_PRGB));
  const std::vector<uint8_t> out = Lookup(t.Get(), {0, 16384, 32768}, QORPacking_PRGB);
  // Eight bytes per pixel are compared, which includes the unused first word of the entry.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(std::memcmp(&out[i * 8], entry, 8), 0);
}

TEST_F(TableTest, TwoHundredFiftySixEntries) {
  std::vector<uint16_t> entries(256);
  // Entry i holds i * 100, so an output value shows directly which entry was chosen.
  for (int i = 0; i < 256; ++i) entries[i] = uint16_t(i * 100);
  QORRef<QORTransform> t(MakeTableTransform(engine, kGray, 256, QORPacking_G15K, entries.data(), false));
  EXPECT_FALSE(t->IsSampleable());
  // With 256 entries a gray byte can serve as the index itself, so the 8-bit packing comes first
  // and byte 7 reads entry 7, giving 700.
  EXPECT_EQ(t->nativeInputs[0], uint32_t(QORPacking_g8k0));
  EXPECT_EQ(t->nativeInputs[1], uint32_t(QORPacking_G15K));
  const uint8_t bytes[3] = {0, 7, 255};
  uint16_t out[3];
  t->ApplyBuffer(bytes, out, 3, QORPacking_g8k0, QORPacking_G15K, 0);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 700);
  EXPECT_EQ(out[2], 25500);
  // A 16-bit input selects entry v * 256 >> 15: 16384 gives 128, and 32767 gives 255, the last
  // one.
  const std::vector<uint8_t> g = Lookup(t.Get(), {16384, 32767, 32768, 0x8000 | 3}, QORPacking_G15K);
  const uint16_t* w = reinterpret_cast<const uint16_t*>(g.data());
  EXPECT_EQ(w[0], 12800);  // entry 128
  EXPECT_EQ(w[1], 25500);
  EXPECT_EQ(w[2], 25500);  // 1.0 and words with bit 15 set read as 32767 without interpolation
  EXPECT_EQ(w[3], 25500);
}

TEST_F(TableTest, InterpolationStaysInsideTheTable) {
  // Exactly sized host memory: ASan sees any read past the last entry.
  const uint32_t n = 5;
  // Y falls from 6000 to 0 between the last two entries while X rises steeply, so the blend is
  // tested with a negative difference and with a large positive one.
  const XYZPixel entries[n] = {{0, 0, 0, 0}, {0, 1000, 2000, 3000}, {0, 2000, 4000, 6000},
                               {0, 3000, 6000, 9000}, {0, 65535, 0, 100}};
  QORRef<QORTransform> t(MakeTableTransform(engine, kXYZ, n, QORPacking_PXYZ, entries, true));
  EXPECT_EQ(t->DestinationIsXYZ(), 1);
  EXPECT_TRUE(t->IsSampleable());
  // x = v * 5; i = x >> 15, f = x & 0x7FFF.
  const std::vector<uint8_t> out = Lookup(t.Get(), {0, 3277, 9830, 26214, 30000, 32768, 0xFFFF}, QORPacking_PXYZ);
  const XYZPixel* p = reinterpret_cast<const XYZPixel*>(out.data());
  EXPECT_EQ(p[0].x, 0);
  // 3277 * 5 = 16385: i 0, f 16385: half-way to entry 1 (rounded).
  EXPECT_EQ(p[1].x, (1000 * 16385 + 16384) >> 15);
  EXPECT_EQ(p[1].z, (3000 * 16385 + 16384) >> 15);
  // 9830 * 5 = 49150: i 1, f 16382.
  EXPECT_EQ(p[2].y, 2000 + ((2000 * 16382 + 16384) >> 15));
  // 26214 * 5 = 131070: i 3, f 32766, toward entry 4 with a falling Y (signed blend).
  EXPECT_EQ(p[3].x, 3000 + ((62535 * 32766 + 16384) >> 15));
  // The right shift rounds toward minus infinity: the blend term is about -5999.13, which becomes
  // -6000, so Y is 0.
  EXPECT_EQ(p[3].y, 6000 + ((-6000 * 32766 + 16384) >> 15));
  // The top interval and 1.0 give the last entry.
  for (int i = 4; i < 7; ++i) {
    EXPECT_EQ(p[i].x, 65535) << i;
    EXPECT_EQ(p[i].y, 0) << i;
    EXPECT_EQ(p[i].z, 100) << i;
  }
}

TEST_F(TableTest, TableIsHeldOnlyWhileLoaded) {
  const uint16_t entries[2] = {0, 32768};
  QORRef<QORTransform> t(MakeTableTransform(engine, kGray, 2, QORPacking_G15K, entries, false));
  EXPECT_EQ(t->LoadedSize(), 0u);
  uint16_t in = 0, out = 0;
  // Applied without a Load: refused, not read through a stale pointer.
  EXPECT_EQ(CodeOf([&] { t->ApplyPacked(&in, &out, 1, QORPacking_G15K, QORPacking_G15K, 0); }), QOR_ERR_GEN);
  // ApplyBuffer loads the table by itself, but ApplyPacked does not, so a direct call needs its
  // own Load and Unload pair.
  t->Load();
  in = 20000;
  // 20000 * 2 >> 15 = 1, so the second entry is read.
  t->ApplyPacked(&in, &out, 1, QORPacking_G15K, QORPacking_G15K, 0);
  EXPECT_EQ(out, 32768);
  t->Unload();
}

TEST_F(TableTest, RefusedTables) {
  const uint16_t entries[8] = {};
  EXPECT_EQ(CodeOf([&] { MakeTableTransform(engine, kGray, 0, QORPacking_G15K, entries, false); }), QOR_ERR_PARM);
  // '2CLR' entries are 4 bytes; the lookup moves 2 or 8.
  EXPECT_EQ(CodeOf([&] { MakeTableTransform(engine, FourCC("2CLR"), 2, QORPacking_G15K, entries, false); }),
            QOR_ERR_PARM);
  EXPECT_EQ(CodeOf([&] { MakeTableTransform(engine, kGray, 2, FourCC("zzzz"), entries, false); }), QOR_ERR_UPAC);
  // At two bytes per entry this count is 0x100000002 bytes, which wraps to 2 in 32 bits. It has to
  // be refused rather than pass as a tiny table.
  EXPECT_EQ(CodeOf([&] { MakeTableTransform(engine, kGray, 0x80000001u, QORPacking_G15K, entries, false); }),
            QOR_ERR_PARM);
  // Entries converted from another packing on the way in.
  const uint8_t bytes[2] = {0, 255};
  // The 8-bit entries are stored as 'G15K', where 255 becomes 32768, the value for 1.0.
  QORRef<QORTransform> t(MakeTableTransform(engine, kGray, 2, QORPacking_g8k0, bytes, false));
  const std::vector<uint8_t> out = Lookup(t.Get(), {0, 32767}, QORPacking_G15K);
  const uint16_t* w = reinterpret_cast<const uint16_t*>(out.data());
  EXPECT_EQ(w[0], 0);
  EXPECT_EQ(w[1], 32768);
}

}  // namespace
