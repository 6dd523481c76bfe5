// Packing conversion: the direct pairs bit-exact against references written here, the routes
// through canonical packings, Park-Miller dithering, pads and records, and refusals.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "kernels/dither.h"
#include "kernels/kernel_table.h"
#include "kernels/packing_conversion.h"
#include "qor/fourcc.h"
#include "runtime/qor_apply_context.h"
#include "runtime/qor_exception.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

using Bytes = std::vector<uint8_t>;

// Each test gets a new fixture object from googletest, so dither state or stack limits that one
// test puts into the context do not reach the next.
class PackingConversion : public ::testing::Test {
 protected:
  void SetUp() override { EnsureKernelTable(); }

  // Calls the conversion through its kernel table slot. The result tells whether the pair of codes
  // was handled, and some refusals are thrown as QORException instead. Tests that build codes at
  // run time call the slot directly.
  bool Convert(const void* s, void* d, uint32_t count, const char (&from)[5], const char (&to)[5],
               uint32_t dither = 0) {
    return KernelTable().ConvertPacking(s, d, count, FourCC(from), FourCC(to), dither, &context);
  }

  QORApplyContext context{1, 0, 0, 0};
};

// Independent forms of the fixed-point rules.
uint32_t Sat15(uint32_t v) { return v >= 32768 ? 32768 : v; }
// Widens a byte to 0..32768 with rounding. 255 gives exactly 32768, and 128 gives 16448.25, hence
// 16448.
uint32_t W8(uint32_t v) { return static_cast<uint32_t>(std::floor(v * 32768.0 / 255.0 + 0.5 + 1e-9)); }
// The inverse of W8, with words above 32768 treated as 32768. The middle, 16384, gives 127.5 and
// rounds up to 128.
uint32_t Q8(uint32_t v) { return static_cast<uint32_t>(std::floor(Sat15(v) * 255.0 / 32768.0 + 0.5)); }
// Reduces a full-range word to 0..32768. The 32767 is just under half the divisor and makes the
// floor round to nearest: 65535 gives 32768 and 1 gives 1.
uint32_t R16(uint32_t v) { return static_cast<uint32_t>(std::floor((v * 32768.0 + 32767.0) / 65535.0)); }
// Rounds to nearest, so 16384 gives 32768. The conversion to 'XRGB' truncates instead and gives
// 32767, which is why that test has its own literals.
uint32_t W16(uint32_t v) { return static_cast<uint32_t>(std::floor(Sat15(v) * 65535.0 / 32768.0 + 0.5)); }

uint32_t Code(const char* s) { return QOR_FOURCC(s[0], s[1], s[2], s[3]); }

// The 64-bit product cannot overflow for a 32-bit state, so the plain remainder is exact.
uint32_t Lehmer(uint32_t s) { return static_cast<uint32_t>((16807ull * s) % 2147483647ull); }

// Reference for the dithered reduction to 8 bits. Only the low 15 bits of the state act as the
// threshold r. Inputs up to 64 always give 0 and inputs from 32704 always give 255, so the ends
// carry no noise. Between 64 and 128, and again above 32640, the slope doubles to rejoin the
// straight middle part. For v = 128, scaled * 255 is 32640, so r must reach 128 to give 1.
uint32_t D8(uint32_t v, uint32_t state) {
  const double r = state & 0x7FFF;
  double scaled;
  if (v <= 64) return 0;
  if (v >= 32704) return 255;
  if (v < 128) scaled = 2.0 * v - 128;
  else if (v <= 32640) scaled = v;
  else scaled = 2.0 * v - 32640;
  return static_cast<uint32_t>(std::floor((scaled * 255 + r) / 32768.0));
}

// Here and in the three helpers below, the index counts elements of the type, not bytes.
uint16_t U16(const Bytes& b, size_t i) {
  uint16_t v;
  std::memcpy(&v, b.data() + 2 * i, 2);
  return v;
}
void PutU16(Bytes& b, size_t i, uint32_t v) {
  const uint16_t w = static_cast<uint16_t>(v);
  std::memcpy(b.data() + 2 * i, &w, 2);
}
float F32(const Bytes& b, size_t i) {
  float v;
  std::memcpy(&v, b.data() + 4 * i, 4);
  return v;
}
void PutF32(Bytes& b, size_t i, float v) { std::memcpy(b.data() + 4 * i, &v, 4); }

TEST(Dither, ParkMillerStepAndQuantiserBands) {
  EXPECT_EQ(NextDitherState(1), 16807u);
  // 2^31 leaves a remainder of 1 modulo 2^31 - 1, so this state steps like 1. The modulus itself
  // and 0 both go to 0, a state the sequence never leaves.
  EXPECT_EQ(NextDitherState(0x80000000u), 16807u);
  EXPECT_EQ(NextDitherState(0x7FFFFFFFu), 0u);
  EXPECT_EQ(NextDitherState(0), 0u);
  std::mt19937 rng(1);
  for (int i = 0; i < 200000; ++i) {
    const uint32_t s = rng();
    ASSERT_EQ(NextDitherState(s), Lehmer(s)) << s;
  }
  // 2^32 - 1 is twice the modulus plus 1, so the largest state also behaves like 1. A reduction
  // that subtracts the modulus once would be caught here.
  EXPECT_EQ(NextDitherState(0xFFFFFFFFu), Lehmer(0xFFFFFFFFu));

  // The values lie on both sides of the thresholds 128 and 510 used below. The last two have high
  // bits set, which must not affect the result: 0xFFFF8000 has to act like 0.
  for (uint32_t r : {0u, 127u, 128u, 509u, 510u, 0x7FFFu, 0xFFFF8000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(r);
    EXPECT_EQ(Dither8(64, r), 0u);
    EXPECT_EQ(Dither8(128, r), (r & 0x7FFF) >= 128 ? 1u : 0u);
    // 32703 scales to 32766, and 32766 * 255 is 510 short of 255 * 32768, hence the threshold.
    EXPECT_EQ(Dither8(32703, r), (r & 0x7FFF) >= 510 ? 255u : 254u);
    EXPECT_EQ(Dither8(32704, r), 255u);
    EXPECT_EQ(Dither8(32768, r), 255u);
    EXPECT_EQ(Dither8(65535, r), 255u);
    for (uint32_t v = 0; v <= 33000; v += 7) ASSERT_EQ(Dither8(v, r), D8(v, r)) << v;
  }
  // With a threshold of 0 the reduction is a plain truncation, checked here for each input below
  // 32768.
  for (uint32_t v = 0; v < 32768; ++v) ASSERT_EQ(Dither8(v, 0), v <= 64 ? 0u : D8(v, 0));
}

TEST_F(PackingConversion, EqualCodes) {
  Bytes s = {1, 2, 3, 4, 5, 6, 7, 8}, d(8, 0xEE);
  // Source and destination may be the same buffer when the codes are equal.
  EXPECT_TRUE(Convert(s.data(), s.data(), 2, "prgb", "prgb"));
  EXPECT_TRUE(Convert(s.data(), d.data(), 2, "prgb", "prgb"));
  EXPECT_EQ(d, s);
  d.assign(8, 0xEE);
  // With equal codes, zero bytes to copy counts as not converted, whether the count is 0 or the
  // pixel size is. A real conversion such as 'rgb ' to 'prgb' returns true for count 0 instead.
  EXPECT_FALSE(Convert(s.data(), d.data(), 0, "prgb", "prgb"));
  EXPECT_FALSE(Convert(s.data(), d.data(), 5, "null", "null"));
  // Two equal codes that are not packings have no size: no copy of a wrapped byte count.
  EXPECT_FALSE(Convert(s.data(), d.data(), 2, "zzzz", "zzzz"));
  EXPECT_FALSE(Convert(s.data(), d.data(), 0x40000000u, "CS0:", "CS0:"));
  EXPECT_EQ(d, Bytes(8, 0xEE));
  try {
    // A null source with a valid size is reported by an exception, not by false.
    Convert(nullptr, d.data(), 2, "prgb", "prgb");
    ADD_FAILURE() << "a refused copy must throw";
  } catch (const QORException& e) {
    EXPECT_EQ(e.Code(), QOR_ERR_PARM);
  }
}

TEST_F(PackingConversion, WideningsOf8BitSamples) {
  Bytes gray(256);
  // Uses each byte value once, so the comparison covers the whole widening table.
  for (int v = 0; v < 256; ++v) gray[v] = static_cast<uint8_t>(v);
  Bytes g15(512), prgb16(256 * 8, 0xAB), gfk0(1024);
  ASSERT_TRUE(Convert(gray.data(), g15.data(), 256, "g8k0", "G15K"));
  ASSERT_TRUE(Convert(gray.data(), prgb16.data(), 256, "g8k0", "PRGB"));
  ASSERT_TRUE(Convert(gray.data(), gfk0.data(), 256, "g8k0", "gfk0"));
  for (uint32_t v = 0; v < 256; ++v) {
    ASSERT_EQ(U16(g15, v), W8(v));
    EXPECT_EQ(U16(prgb16, 4 * v), 0xABABu);  // pad left as it was
    for (int c = 1; c <= 3; ++c) ASSERT_EQ(U16(prgb16, 4 * v + c), W8(v));
    ASSERT_EQ(F32(gfk0, v), static_cast<float>(v) / 255.0f);
  }
  EXPECT_EQ(U16(g15, 255), 32768u);
  EXPECT_EQ(U16(g15, 128), 16448u);

  // 'plab' -> 'PLAB': L widened, a and b shifted by 7.
  Bytes lab = {9, 255, 128, 1}, lab16(8, 0xCD);
  ASSERT_TRUE(Convert(lab.data(), lab16.data(), 1, "plab", "PLAB"));
  EXPECT_EQ(U16(lab16, 0), 0xCDCDu);
  EXPECT_EQ(U16(lab16, 1), 32768u);
  EXPECT_EQ(U16(lab16, 2), 16384u);
  // The shift gives 1 << 7 = 128, where the widening used for L would give 129. The two rules must
  // not be mixed up.
  EXPECT_EQ(U16(lab16, 3), 128u);

  // n-colour and CMYK widenings; 'cmyk' stays a complement.
  for (uint32_t n = 4; n <= 15; ++n) {
    SCOPED_TRACE(n);
    Bytes s(3 * n), d(6 * n);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<uint8_t>(i * 37 + 11);
    // Channel counts from 10 on are written as the letters 'A' to 'F'.
    const char hex = static_cast<char>(n < 10 ? '0' + n : 'A' + n - 10);
    const char from[5] = {hex, 'c', 'l', 'r', 0}, to[5] = {hex, 'C', 'L', 'R', 0};
    // Four channels are tested with the CMYK codes; the other counts use the codes built above.
    const bool ok = n == 4 ? Convert(s.data(), d.data(), 3, "cmyk", "CMYK")
                           : KernelTable().ConvertPacking(s.data(), d.data(), 3, FourCC(from), FourCC(to), 0, &context);
    ASSERT_TRUE(ok);
    for (size_t i = 0; i < s.size(); ++i) ASSERT_EQ(U16(d, i), W8(s[i]));
  }
}

TEST_F(PackingConversion, FloatAndXYZPairs) {
  const float fs[] = {0.0f, 1.0f, 0.5f, 1e-6f, 0.99998f, -0.3f, 2.0f, kNaN, 0.7f};
  const uint32_t n = sizeof fs / sizeof fs[0];
  Bytes g(4 * n), g15(2 * n), g8(n), back(4 * n);
  for (uint32_t i = 0; i < n; ++i) PutF32(g, i, fs[i]);
  ASSERT_TRUE(Convert(g.data(), g15.data(), n, "gfk0", "G15K"));
  ASSERT_TRUE(Convert(g.data(), g8.data(), n, "gfk0", "g8k0"));
  for (uint32_t i = 0; i < n; ++i) {
    // NaN has to be caught first, because fmax would return its other argument only by its own NaN
    // rule and the intent would be lost.
    const double c = std::isnan(fs[i]) ? 0 : std::fmin(1.0, std::fmax(0.0, fs[i]));
    EXPECT_EQ(U16(g15, i), static_cast<uint32_t>(std::floor(c * 32768 + 0.5))) << i;
    EXPECT_EQ(g8[i], static_cast<uint32_t>(std::floor(c * 255 + 0.5))) << i;
  }
  const uint16_t words[] = {0, 1, 32767, 32768, 40000, 65535};
  Bytes w(12);
  for (int i = 0; i < 6; ++i) PutU16(w, i, words[i]);
  ASSERT_TRUE(Convert(w.data(), back.data(), 6, "G15K", "gfk0"));
  // Words above 32768 are read as 1.0, so 40000 and 65535 do not give floats above the range.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(F32(back, i), Sat15(words[i]) / 32768.0f);

  // 'PXYZ' <-> 'fXYZ': no clamp one way, [0, 65535/32768] the other, pads untouched.
  Bytes pxyz(16), fxyz(32, 0x5A), again(16, 0x77);
  // The two pads get their own values, which must not turn up in the output.
  PutU16(pxyz, 0, 0x1111), PutU16(pxyz, 1, 65535), PutU16(pxyz, 2, 32768), PutU16(pxyz, 3, 1);
  PutU16(pxyz, 4, 0x2222), PutU16(pxyz, 5, 0), PutU16(pxyz, 6, 40000), PutU16(pxyz, 7, 12345);
  ASSERT_TRUE(Convert(pxyz.data(), fxyz.data(), 2, "PXYZ", "fXYZ"));
  // Compares with a float made of four 0x5A bytes, the fill pattern, to show that the pad was not
  // written.
  EXPECT_EQ(F32(fxyz, 0), F32(Bytes(4, 0x5A), 0));
  EXPECT_EQ(F32(fxyz, 1), 65535.0f / 32768.0f);
  EXPECT_EQ(F32(fxyz, 2), 1.0f);
  EXPECT_EQ(F32(fxyz, 6), 40000.0f / 32768.0f);
  ASSERT_TRUE(Convert(fxyz.data(), again.data(), 2, "fXYZ", "PXYZ"));
  EXPECT_EQ(U16(again, 0), 0x7777u);
  // Indices 0 and 4 are the pads. The other words return exactly, because dividing by 32768, a
  // power of two, loses nothing in a float.
  for (int i : {1, 2, 3, 5, 6, 7}) EXPECT_EQ(U16(again, i), U16(pxyz, i)) << i;
  Bytes hot(16), hot16(8);
  PutF32(hot, 1, 2.5f), PutF32(hot, 2, kNaN), PutF32(hot, 3, -1.0f);
  ASSERT_TRUE(Convert(hot.data(), hot16.data(), 1, "fXYZ", "PXYZ"));
  // 2.5 lies above the largest value, 65535/32768, and is clamped to it. NaN and the negative both
  // give 0.
  EXPECT_EQ(U16(hot16, 1), 65535u);
  EXPECT_EQ(U16(hot16, 2), 0u);
  EXPECT_EQ(U16(hot16, 3), 0u);
}

TEST_F(PackingConversion, ByteLayoutsAtAnyAlignment) {
  // The three spare bytes leave room for the source offsets tried below.
  Bytes rgb(3 * 41 + 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7 + 1);
  for (size_t offset = 0; offset < 3; ++offset) {
    // The counts lie around 4 to cover whole groups and leftover pixels, with 41 as a longer run
    // and 0 as the empty case.
    for (uint32_t count : {0u, 1u, 3u, 4u, 5u, 41u}) {
      Bytes prgb(4 * count + 1, 0xEE), rgbBack(3 * count + 1, 0xEE);
      // The destination starts at an odd offset and the source at 0, 1 or 2, so the loops cannot
      // count on alignment.
      ASSERT_TRUE(Convert(rgb.data() + offset, prgb.data() + 1, count, "rgb ", "prgb"));
      ASSERT_TRUE(Convert(prgb.data() + 1, rgbBack.data(), count, "prgb", "rgb "));
      for (uint32_t p = 0; p < count; ++p) {
        ASSERT_EQ(prgb[1 + 4 * p], 0);
        for (int c = 0; c < 3; ++c) ASSERT_EQ(prgb[1 + 4 * p + 1 + c], rgb[offset + 3 * p + c]);
      }
      ASSERT_EQ(0, std::memcmp(rgbBack.data(), rgb.data() + offset, 3 * count));
      ASSERT_EQ(rgbBack[3 * count], 0xEE);
    }
  }
  // Pairings: 'abc ' and '3clr' only with 'pabc', 'lab ' with 'plab'.
  Bytes four(8);
  EXPECT_TRUE(Convert(rgb.data(), four.data(), 2, "3clr", "pabc"));
  EXPECT_TRUE(Convert(rgb.data(), four.data(), 2, "lab ", "plab"));
  // 'abc ' and 'rgb ' have the same byte layout, yet this pair is refused: the codes must belong
  // to the same colour family.
  EXPECT_FALSE(Convert(rgb.data(), four.data(), 2, "abc ", "prgb"));

  Bytes g = {0, 9, 255}, inv(3), px(12, 0xEE);
  ASSERT_TRUE(Convert(g.data(), inv.data(), 3, "g8k0", "g8w0"));
  EXPECT_EQ(inv, (Bytes{255, 246, 0}));
  ASSERT_TRUE(Convert(g.data(), px.data(), 3, "g8k0", "prgb"));
  // Here the pad is written as 0, unlike 'g8k0' to 'PRGB', which leaves it as it was.
  EXPECT_EQ(px, (Bytes{0, 0, 0, 0, 0, 9, 9, 9, 0, 255, 255, 255}));
  Bytes cmyk = {1, 2, 3, 4}, cmyw(4);
  ASSERT_TRUE(Convert(cmyk.data(), cmyw.data(), 1, "cmyk", "cmyw"));
  EXPECT_EQ(cmyw, (Bytes{254, 253, 252, 251}));
}

TEST_F(PackingConversion, SixteenBitLayoutsAndTheFullRangeRGB) {
  // 'XRGB' from 'PRGB' truncates and saturates words above 32768 instead of wrapping.
  const uint16_t in[] = {0, 32768, 16384, 1, 40000, 65535};
  Bytes prgb(16, 0), xrgb(16, 0x99);
  for (int i = 0; i < 3; ++i) PutU16(prgb, 1 + i, in[i]), PutU16(prgb, 5 + i, in[3 + i]);
  ASSERT_TRUE(Convert(prgb.data(), xrgb.data(), 2, "PRGB", "XRGB"));
  EXPECT_EQ(U16(xrgb, 0), 0x9999u);
  // 16384 * 65535 / 32768 is 32767.5 and becomes 32767. The value 1 becomes 1.99997 and is cut
  // back to 1.
  const uint32_t expected[] = {0, 65535, 32767, 1, 65535, 65535};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(U16(xrgb, 1 + i), expected[i]);
    EXPECT_EQ(U16(xrgb, 5 + i), expected[3 + i]);
  }
  Bytes back(16, 0x99);
  ASSERT_TRUE(Convert(xrgb.data(), back.data(), 2, "XRGB", "PRGB"));
  EXPECT_EQ(U16(back, 1), 0u);
  EXPECT_EQ(U16(back, 2), 32768u);
  EXPECT_EQ(U16(back, 3), 16383u);  // the 'XRGB' round trip truncates both ways
  EXPECT_EQ(U16(back, 0), 0x9999u);
  // In place: each pixel is read before it is written.
  Bytes inplace = xrgb;
  // The result must match the earlier 'PRGB' output including the pads, so this pair uses the same
  // truncating rule.
  ASSERT_TRUE(Convert(inplace.data(), inplace.data(), 2, "XRGB", "pABC"));
  EXPECT_EQ(inplace, back);

  Bytes three(12), pabc(16, 0x44);
  for (int i = 0; i < 6; ++i) PutU16(three, i, 1000 * i + 7);
  ASSERT_TRUE(Convert(three.data(), pabc.data(), 2, "3CLR", "pABC"));
  EXPECT_EQ(U16(pabc, 0), 0u);  // the pad is written as 0 here
  // Word 5 is the first colour of the second pixel, which is element 3 of the source: 3 * 1000 +
  // 7.
  EXPECT_EQ(U16(pabc, 5), 3007u);
  Bytes three2(12);
  ASSERT_TRUE(Convert(pabc.data(), three2.data(), 2, "pABC", "3CLR"));
  EXPECT_EQ(three2, three);

  Bytes g15(4), pr(16, 0x11);
  PutU16(g15, 0, 40000), PutU16(g15, 1, 5);
  ASSERT_TRUE(Convert(g15.data(), pr.data(), 2, "G15K", "PRGB"));
  EXPECT_EQ(U16(pr, 1), 40000u);  // copied without saturation
  EXPECT_EQ(U16(pr, 7), 5u);
  EXPECT_EQ(U16(pr, 4), 0x1111u);

  Bytes abcd(16), clr4(16, 0);
  for (size_t i = 0; i < 16; ++i) abcd[i] = static_cast<uint8_t>(i + 1);
  // These four-channel pairs are plain copies. The bytes are arbitrary and some words could be
  // anything, so the comparison would show any scaling or complement.
  ASSERT_TRUE(Convert(abcd.data(), clr4.data(), 2, "ABCD", "4CLR"));
  EXPECT_EQ(clr4, abcd);
  Bytes cm(16);
  ASSERT_TRUE(Convert(clr4.data(), cm.data(), 2, "4CLR", "CMYK"));
  EXPECT_EQ(cm, abcd);
}

TEST_F(PackingConversion, ColourRecords) {
  // The samples sit at both ends and around the middle, where the rounding of the different scales
  // is most likely to differ by one.
  const uint16_t samples[] = {0, 1, 2, 16383, 16384, 32767, 32768, 32769, 49152, 65534, 65535};
  for (uint16_t v : samples) {
    SCOPED_TRACE(v);
    const uint16_t a = static_cast<uint16_t>(v ^ 0x1234), b = static_cast<uint16_t>(65535 - v);
    Bytes rec(16, 0xC3);
    PutU16(rec, 0, v), PutU16(rec, 1, a), PutU16(rec, 2, b), PutU16(rec, 3, v / 3);
    Bytes out(8, 0xF0), out2(2);
    ASSERT_TRUE(Convert(rec.data(), out2.data(), 1, "CS01", "G15K"));
    EXPECT_EQ(U16(out2, 0), R16(v));
    ASSERT_TRUE(Convert(rec.data(), out.data(), 1, "CS02", "PRGB"));
    EXPECT_EQ(U16(out, 0), 0xF0F0u);
    EXPECT_EQ(U16(out, 1), R16(v)); EXPECT_EQ(U16(out, 2), R16(a)); EXPECT_EQ(U16(out, 3), R16(b));
    ASSERT_TRUE(Convert(rec.data(), out.data(), 1, "CS03", "CMYK"));
    // The record holds ink while the packing holds its complement, so 65535 in the record becomes
    // 0.
    EXPECT_EQ(U16(out, 0), 32768 - R16(v)); EXPECT_EQ(U16(out, 3), 32768 - R16(v / 3));
    ASSERT_TRUE(Convert(rec.data(), out.data(), 1, "CS04", "PLAB"));
    EXPECT_EQ(U16(out, 1), R16(v));
    // For 'CS04', a and b scale to 32640, which is 255 << 7, so full scale agrees with what an
    // 8-bit 'plab' value of 255 becomes.
    EXPECT_EQ(U16(out, 2), static_cast<uint32_t>(std::floor((a * 32640.0 + 32767) / 65535)));
    ASSERT_TRUE(Convert(rec.data(), out.data(), 1, "CS05", "PLAB"));
    // 'CS05' reaches full L at 65280, or 255 * 256: that value gives 32768, and larger ones are
    // capped. Its a and b are simply halved.
    EXPECT_EQ(U16(out, 1), std::min<uint32_t>(32768, static_cast<uint32_t>((v * 128.0 + 127) / 255)));
    EXPECT_EQ(U16(out, 2), a / 2u); EXPECT_EQ(U16(out, 3), b / 2u);
    ASSERT_TRUE(Convert(rec.data(), out.data(), 1, "CS06", "PXYZ"));
    EXPECT_EQ(U16(out, 1), v); EXPECT_EQ(U16(out, 2), a); EXPECT_EQ(U16(out, 3), b);
    ASSERT_TRUE(Convert(rec.data(), out.data(), 1, "CS08", "ABCD"));
    EXPECT_EQ(U16(out, 0), R16(v)); EXPECT_EQ(U16(out, 3), R16(v / 3));

    // To records: named words written, other bytes left as they were.
    Bytes px(8);
    PutU16(px, 0, v), PutU16(px, 1, a), PutU16(px, 2, b), PutU16(px, 3, v / 2);
    const char* codes[][2] = {{"PRGB", "CS02"}, {"CMYK", "CS03"}, {"PLAB", "CS04"}, {"PLAB", "CS05"},
                              {"PXYZ", "CS06"}, {"pABC", "CS07"}, {"ABCD", "CS08"}};
    for (auto& pair : codes) {
      SCOPED_TRACE(pair[1]);
      Bytes r(16, 0xC3);
      const uint32_t from = Code(pair[0]), to = Code(pair[1]);
      ASSERT_TRUE(KernelTable().ConvertPacking(px.data(), r.data(), 1, from, to, 0, &context));
      const bool four = to == FourCC("CS03") || to == FourCC("CS08");
      // Three-channel packings start with a pad word and records do not, so source word 1 goes to
      // record word 0. Four-channel packings have no pad to skip.
      const int first = four ? 0 : 1;
      for (int i = 0; i < 3 + four; ++i) {
        const uint32_t s = U16(px, first + i);
        uint32_t e;
        // Picks the rule for each record type, with the plain W16 scale as the last case. L of
        // 'CS05' gives 65280 for 32768, and a or b of 'CS04' gives 65535 for 32640, which are the
        // inverses of the rules checked above.
        if (to == FourCC("CS03")) e = static_cast<uint32_t>(std::floor((32768 - Sat15(s)) * 65535.0 / 32768 + 0.5));
        else if (to == FourCC("CS06")) e = s;
        else if (to == FourCC("CS04") && i > 0) e = std::min<uint32_t>(65535, static_cast<uint32_t>(std::floor((s * 257.0 + 64) / 128)));
        else if (to == FourCC("CS05") && i > 0) e = std::min<uint32_t>(65535, 2 * s);
        else if (to == FourCC("CS05")) e = static_cast<uint32_t>(std::floor((Sat15(s) * 255.0 + 64) / 128));
        else e = W16(s);
        EXPECT_EQ(U16(r, i), e) << i;
      }
      // From the last named word to byte 15 the record must still hold its fill value.
      for (size_t i = 2 * (3 + four); i < 16; ++i) EXPECT_EQ(r[i], 0xC3) << i;
    }
  }
  // Round trips: 32768 -> 65535 -> 32768.
  Bytes g(2), rec(16), g2(2);
  PutU16(g, 0, 32768);
  ASSERT_TRUE(Convert(g.data(), rec.data(), 1, "G15K", "CS01"));
  EXPECT_EQ(U16(rec, 0), 65535u);
  ASSERT_TRUE(Convert(rec.data(), g2.data(), 1, "CS01", "G15K"));
  EXPECT_EQ(U16(g2, 0), 32768u);

  // n-colour records move their n bytes.
  for (uint32_t n = 5; n <= 15; ++n) {
    const char hex = static_cast<char>(n < 10 ? '0' + n : 'A' + n - 10);
    const uint32_t k = n + 4;  // 'CS09' is 5 channels
    // Writes k as two hexadecimal digits. For n = 12, k is 16 and the code is 'CS10'; for n = 15
    // it is 'CS13'.
    const char code[5] = {'C', 'S', static_cast<char>('0' + k / 16), static_cast<char>(k % 16 < 10 ? '0' + k % 16 : 'A' + k % 16 - 10), 0};
    const char clr[5] = {hex, 'c', 'l', 'r', 0};
    Bytes s(n), r(16, 0xC3), back(n);
    for (uint32_t i = 0; i < n; ++i) s[i] = static_cast<uint8_t>(3 * i + 1);
    ASSERT_TRUE(KernelTable().ConvertPacking(s.data(), r.data(), 1, FourCC(clr), FourCC(code), 0, &context)) << code;
    ASSERT_TRUE(KernelTable().ConvertPacking(r.data(), back.data(), 1, FourCC(code), FourCC(clr), 0, &context));
    EXPECT_EQ(back, s);
    // The first byte after the n samples must be untouched. For n = 15 this is the last byte of
    // the record.
    EXPECT_EQ(r[n], 0xC3);
  }
}

TEST_F(PackingConversion, RoutesThroughCanonicalPackings) {
  // 'g8w0' -> 'G15K': staged as 'g8k0' (inverted), then widened; many chunks.
  const uint32_t count = 20000;
  Bytes w(count), g15(2 * count);
  // 13 is odd, so the pattern runs through all 256 byte values before it repeats.
  for (uint32_t i = 0; i < count; ++i) w[i] = static_cast<uint8_t>(i * 13);
  ASSERT_TRUE(Convert(w.data(), g15.data(), count, "g8w0", "G15K"));
  for (uint32_t i = 0; i < count; ++i) ASSERT_EQ(U16(g15, i), W8(255 - w[i])) << i;

  // 'G15K' -> 'g8w0': two passes inside the destination.
  Bytes back(count);
  ASSERT_TRUE(Convert(g15.data(), back.data(), count, "G15K", "g8w0"));
  // Widening and reducing with rounding restores each byte, and the two inversions cancel, so the
  // whole source comes back.
  EXPECT_EQ(back, w);

  // 'fRGB' -> 'XRGB' through 'PRGB' in place.
  Bytes f(32), x(16, 0x21);
  PutF32(f, 1, 1.0f), PutF32(f, 2, 0.5f), PutF32(f, 3, kNaN), PutF32(f, 5, 2.0f), PutF32(f, 6, 0.25f);
  ASSERT_TRUE(Convert(f.data(), x.data(), 2, "fRGB", "XRGB"));
  EXPECT_EQ(U16(x, 1), 65535u);
  // 0.5 first becomes 16384 in 'PRGB', and the truncating step to 'XRGB' then gives 32767. A
  // direct scaling with rounding would give 32768.
  EXPECT_EQ(U16(x, 2), 32767u);
  EXPECT_EQ(U16(x, 3), 0u);
  EXPECT_EQ(U16(x, 5), 65535u);
  EXPECT_EQ(U16(x, 6), 16383u);

  // 'g8w0' -> 'CS01': staged as 'g8k0'; its second half stages 'G15K' in a nested area.
  Bytes gw = {0, 255, 100}, recs(48, 0xC3);
  ASSERT_TRUE(Convert(gw.data(), recs.data(), 3, "g8w0", "CS01"));
  for (int i = 0; i < 3; ++i) {
    // Byte 0 inverts to 255, widens to 32768 and ends as 65535, so all three steps of the route
    // show in the value.
    EXPECT_EQ(U16(recs, 8 * i), W16(W8(255 - gw[i])));
    EXPECT_EQ(recs[16 * i + 2], 0xC3);
  }

  // No route.
  Bytes any(64, 0), out(64, 0x3C);
  EXPECT_FALSE(Convert(any.data(), out.data(), 2, "2clr", "2CLR"));
  // Pairs have a direction: '4CLR' to 'CMYK' is accepted in an earlier test, while the reverse is
  // refused here.
  EXPECT_FALSE(Convert(any.data(), out.data(), 2, "CMYK", "4CLR"));
  EXPECT_FALSE(Convert(any.data(), out.data(), 2, "pabc", "fRGB"));
  EXPECT_FALSE(Convert(any.data(), out.data(), 2, "zzzz", "prgb"));
  EXPECT_FALSE(Convert(any.data(), out.data(), 2, "prgb", "zzzz"));
  // A refused conversion must leave the destination as it was, so a caller can still try something
  // else with it.
  EXPECT_EQ(out, Bytes(64, 0x3C));
  // Pairs named only in one pairing.
  EXPECT_FALSE(Convert(any.data(), out.data(), 2, "ABCD", "cmyk"));
  EXPECT_FALSE(Convert(any.data(), out.data(), 2, "PRGB", "pabc"));
  // 'CS07' belongs to 'pABC'. The words of 'PRGB' would have the same layout, but that does not
  // make it a route.
  EXPECT_FALSE(Convert(any.data(), out.data(), 2, "CS07", "PRGB"));
  EXPECT_FALSE(Convert(any.data(), out.data(), 2, "pabc", "PRGB"));
  EXPECT_TRUE(Convert(any.data(), out.data(), 2, "ABCD", "4clr"));
  // Through aliases: 'rgb ' -> 'PRGB' goes via 'prgb'.
  Bytes rgb = {0, 128, 255}, p16(8);
  ASSERT_TRUE(Convert(rgb.data(), p16.data(), 1, "rgb ", "PRGB"));
  EXPECT_EQ(U16(p16, 1), 0u); EXPECT_EQ(U16(p16, 2), W8(128)); EXPECT_EQ(U16(p16, 3), 32768u);
}

TEST_F(PackingConversion, StagingAreaChecksTheStackRoom) {
  // With the apply's stack check on and almost no stack left, the staging area refuses.
  uint8_t here = 0;
  context.stackCheck = 1;
  // The address of a local variable stands in for the start of the stack, so nearly all of the
  // 4096 bytes given below have to cover the calls and the staging area.
  context.stackBase = reinterpret_cast<uintptr_t>(&here);
  context.stackSize = 4096;
  // Just 16 pixels are converted, so the refusal does not depend on a large image.
  Bytes w(16), g15(32);
  try {
    Convert(w.data(), g15.data(), 16, "g8w0", "G15K");
    ADD_FAILURE() << "the staging area must refuse";
  } catch (const QORException& e) {
    EXPECT_EQ(e.Code(), QOR_ERR_STKF);
  }
  // The same call succeeds with a large limit, which shows that the stack check alone caused the
  // refusal.
  context.stackSize = 1u << 30;
  EXPECT_TRUE(Convert(w.data(), g15.data(), 16, "g8w0", "G15K"));
}

TEST_F(PackingConversion, DitheredReductionsContinueOneSequence) {
  // 'gfk0' -> 'g8k0' dithered: one step per sample, the state stored back.
  const uint32_t n = 3000;
  Bytes f(4 * n), d(n), r(n);
  std::mt19937 rng(2);
  std::uniform_real_distribution<float> u(-0.1f, 1.1f);
  for (uint32_t i = 0; i < n; ++i) PutF32(f, i, u(rng));
  context.ditherState = 12345;
  ASSERT_TRUE(Convert(f.data(), d.data(), n, "gfk0", "g8k0", 1));
  uint32_t s = 12345;
  for (uint32_t i = 0; i < n; ++i) {
    // The state advances before it is used, so the first sample already sees the successor of
    // 12345.
    s = Lehmer(s);
    const double c = std::fmin(1.0, std::fmax(0.0, F32(f, i)));
    // Dithering starts from the sample rounded to 0..32768, not from the float itself, so the
    // reference needs both steps.
    ASSERT_EQ(d[i], D8(static_cast<uint32_t>(std::floor(c * 32768 + 0.5)), s)) << i;
  }
  EXPECT_EQ(context.ditherState, s);
  ASSERT_TRUE(Convert(f.data(), r.data(), 0, "gfk0", "g8k0", 1));
  EXPECT_EQ(context.ditherState, s);  // count 0 stores the state back unchanged

  // Without the flag the same pair rounds and the state stays.
  ASSERT_TRUE(Convert(f.data(), r.data(), n, "gfk0", "g8k0", 0));
  EXPECT_EQ(context.ditherState, s);
  for (uint32_t i = 0; i < n; ++i) {
    const double c = std::fmin(1.0, std::fmax(0.0, F32(f, i)));
    // The undithered pair scales the float straight to 255. Going through 0..32768 first would
    // round twice and could differ by one.
    ASSERT_EQ(r[i], static_cast<uint32_t>(std::floor(c * 255 + 0.5)));
  }

  // 'PRGB' -> 'prgb' dithered through the pair slot: a gray pixel stays gray, one step per
  // pixel. A state of 0 stays 0 and truncates.
  Bytes p16(8 * n), p8(4 * n);
  for (uint32_t i = 0; i < n; ++i) {
    // Values run up to 32999, so words above 32768 are included and must give 255.
    const uint32_t v = (i * 97) % 33000;
    for (int c = 1; c <= 3; ++c) PutU16(p16, 4 * i + c, v);
  }
  context.ditherState = 99;
  ASSERT_TRUE(Convert(p16.data(), p8.data(), n, "PRGB", "prgb", 1));
  s = 99;
  for (uint32_t i = 0; i < n; ++i) {
    s = Lehmer(s);
    const uint32_t v = (i * 97) % 33000;
    ASSERT_EQ(p8[4 * i], 0);
    // All three channels use the same state s. A separate step per channel would tint gray pixels
    // and also end in a different state.
    for (int c = 1; c <= 3; ++c) ASSERT_EQ(p8[4 * i + c], D8(v, s)) << i;
  }
  EXPECT_EQ(context.ditherState, s);
  context.ditherState = 0;
  ASSERT_TRUE(Convert(p16.data(), p8.data(), n, "PRGB", "prgb", 1));
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t v = (i * 97) % 33000;
    // State 0 gives a threshold of 0 for all pixels, so the middle values are truncated while both
    // ends keep their fixed results.
    ASSERT_EQ(p8[4 * i + 1], v <= 64 ? 0u : (v >= 32704 ? 255u : D8(v, 0)));
  }
  EXPECT_EQ(context.ditherState, 0u);
  ASSERT_TRUE(Convert(p16.data(), p8.data(), n, "PRGB", "prgb", 0));
  // Without the flag the reduction rounds to nearest as in Q8, although the state in the context
  // is 0.
  for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(p8[4 * i + 2], Q8((i * 97) % 33000));

  // A route keeps dithering in its 8-bit half: 'PRGB' -> 'rgb ' via 'prgb' (two sizes).
  context.ditherState = 7;
  Bytes rgb(3 * n);
  ASSERT_TRUE(Convert(p16.data(), rgb.data(), n, "PRGB", "rgb ", 1));
  s = 7;
  for (uint32_t i = 0; i < n; ++i) {
    s = Lehmer(s);
    // The expected sequence runs on over all 3000 pixels, so the state must carry over if the
    // route works in several chunks. Restarting it for a chunk would fail here.
    ASSERT_EQ(rgb[3 * i], D8((i * 97) % 33000, s)) << i;
  }
}

}  // namespace
