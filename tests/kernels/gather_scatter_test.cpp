/*
 * Checks the conversion between host sample planes and packed pixels: GatherPixels reads the
 * planes a BufferDescriptor describes into one packed array, and ScatterPixels writes such an
 * array back into the planes. PlanarImage supplies the planes and a descriptor pointing into them,
 * so a typical test fills planes, gathers, compares with literal words and then scatters in the
 * other direction. The first group pins down the arithmetic of the sample encodings, the next the
 * layouts that must be refused without a write, and the last the stepping through memory. The
 * closing test calls the same pair through the kernel table, which it sets up with
 * EnsureKernelTable first, with ApplyStepPipeline between them.
 */
#include "kernels/gather_scatter.h"

#include "kernels/kernel_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// The parameter type takes exactly four characters plus the terminator, so a short space name
// needs its trailing blank: "RGB " compiles, "RGB" does not.
uint32_t C(const char (&s)[5]) { return FourCC(s); }

// A general descriptor over separate planes of `rows` x `columns` samples of `size` bytes.
struct PlanarImage {
  std::vector<std::vector<uint64_t>> storage;  // 8-byte aligned
  BufferDescriptor d{};

  // Builds tightly packed, zeroed planes and aims the descriptor at them. Formats that put all
  // channels into one word use only plane 0, with size being the size of that word, yet channels
  // still gives the colour count. The descriptor holds raw pointers into storage, so a copy of the
  // whole struct would still describe the planes of the original.
  PlanarImage(uint32_t space, uint32_t channels, uint32_t size, uint32_t rows, uint32_t columns,
              uint32_t flags = 0) {
    d.space = space;
    d.channels = channels;
    d.bytesPerSample = size;
    d.flags = flags;
    storage.resize(channels);
    for (uint32_t i = 0; i < channels; ++i) {
      // Rounds the byte count up to whole 8-byte words and adds one spare: a plane of 2 x 2
      // two-byte samples needs 8 bytes, so (8 + 7) / 8 + 1 = 2 words.
      storage[i].assign((rows * columns * size + 7) / 8 + 1, 0);
      d.planes[i].plane = storage[i].data();
      // Steps count bytes, not samples: 4 columns of 2 bytes give a row step of 8 and a column
      // step of 2.
      d.planes[i].rowStep = static_cast<int32_t>(columns * size);
      d.planes[i].columnStep = static_cast<int32_t>(size);
    }
  }
  // Only reinterprets the plane's memory; T has to match the sample size given to the constructor,
  // except where a test wants to see single bytes.
  template <typename T>
  T* Plane(uint32_t i) { return reinterpret_cast<T*>(storage[i].data()); }
};

// ---- Sample rules ----------------------------------------------------------------------------

TEST(GatherScatter, Gray16FullRangeAndByteSwap) {
  // The full range 0..65535 is mapped onto 0..32768, where 32768 stands for 1.0. The smallest step
  // survives: 1 becomes (1 * 32768 + 32767) / 65535 = 1.
  PlanarImage img(C("GRAY"), 1, 2, 1, 4, QOR_BUFFER_FULL_RANGE_16);
  uint16_t* g = img.Plane<uint16_t>(0);
  g[0] = 65535; g[1] = 1; g[2] = 0; g[3] = 32768;
  uint16_t packed[4];
  ASSERT_TRUE(GatherPixels(&img.d, packed, C("G15K"), 1, 4));
  EXPECT_EQ(packed[0], 32768);
  EXPECT_EQ(packed[1], 1);
  EXPECT_EQ(packed[2], 0);
  EXPECT_EQ(packed[3], 16384);  // (32768 * 32768 + 32767) / 65535
  // The way back scales by 65535 / 32768 and rounds to nearest: 16384 gives 32767.5 and is stored
  // as 32768, while 1 gives just under 2 and is stored as 2.
  const uint16_t back[4] = {32768, 16384, 0, 1};
  ASSERT_TRUE(ScatterPixels(back, C("G15K"), &img.d, 1, 4));
  EXPECT_EQ(g[0], 65535);
  EXPECT_EQ(g[1], 32768);
  EXPECT_EQ(g[2], 0);
  EXPECT_EQ(g[3], 2);

  PlanarImage swapped(C("GRAY"), 1, 2, 1, 2, QOR_BUFFER_BYTE_SWAPPED);
  // A byte view fixes the order in memory itself, so the expectations do not depend on the byte
  // order of the machine.
  auto* bytes = swapped.Plane<uint8_t>(0);
  bytes[0] = 0x80; bytes[1] = 0x00;  // high byte first
  bytes[2] = 0x12; bytes[3] = 0x34;
  ASSERT_TRUE(GatherPixels(&swapped.d, packed, C("G15K"), 1, 2));
  EXPECT_EQ(packed[0], 32768);
  EXPECT_EQ(packed[1], 0x1234);
  // Both words have unequal halves, so a missing swap shows, and both lie below 32768, so
  // saturation cannot change them.
  const uint16_t out[2] = {0x0102, 0x7FFF};
  ASSERT_TRUE(ScatterPixels(out, C("G15K"), &swapped.d, 1, 2));
  EXPECT_EQ(bytes[0], 0x01);
  EXPECT_EQ(bytes[1], 0x02);
  EXPECT_EQ(bytes[2], 0x7F);
  EXPECT_EQ(bytes[3], 0xFF);
}

// Without a flag, 16-bit samples are taken to be on the 0..32768 scale already, so larger words
// are cut to 32768 and not rescaled. 32767 passes unchanged, which shows that the limit sits at
// 32768 and not one lower.
TEST(GatherScatter, Plain15BitWordsSaturate) {
  PlanarImage img(C("CMYK"), 4, 2, 1, 1);
  const uint16_t v[4] = {32769, 65535, 32767, 40000};
  for (uint32_t i = 0; i < 4; ++i) img.Plane<uint16_t>(i)[0] = v[i];
  uint16_t packed[4];
  ASSERT_TRUE(GatherPixels(&img.d, packed, C("CMYK"), 1, 1));
  EXPECT_EQ(packed[0], 32768);
  EXPECT_EQ(packed[1], 32768);
  EXPECT_EQ(packed[2], 32767);
  EXPECT_EQ(packed[3], 32768);
}

// Inversion is a property of one plane and uses the 1.0 of the sample type: 255 for bytes, 32768
// for 16-bit words and 1.0 for floats.
TEST(GatherScatter, InversionPerPlane) {
  PlanarImage rgb(C("RGB "), 3, 1, 1, 2);
  rgb.d.planes[1].invert = 1;
  uint8_t* g = rgb.Plane<uint8_t>(1);
  g[0] = 0; g[1] = 0x30;
  rgb.Plane<uint8_t>(0)[0] = 5;
  uint8_t packed[8];
  // The filler makes the pad check meaningful: a pad byte that gather skipped would still read
  // 0xEE and not 0.
  std::memset(packed, 0xEE, sizeof packed);
  ASSERT_TRUE(GatherPixels(&rgb.d, packed, C("prgb"), 1, 2));
  EXPECT_EQ(packed[0], 0);  // pad byte written as 0
  EXPECT_EQ(packed[1], 5);
  EXPECT_EQ(packed[2], 255);
  // Byte 6 is the green sample of the second pixel (pad at 4, red at 5): 255 - 0x30 = 0xCF.
  EXPECT_EQ(packed[6], 0xCF);
  EXPECT_EQ(packed[4], 0);

  PlanarImage gray(C("GRAY"), 1, 2, 1, 1);
  gray.d.planes[0].invert = 1;
  uint16_t w;
  ASSERT_TRUE(GatherPixels(&gray.d, &w, C("G15K"), 1, 1));
  // A stored 0 inverts to 32768, the 1.0 of this scale, and not to 65535.
  EXPECT_EQ(w, 32768);

  PlanarImage cmyk(C("CMYK"), 4, 2, 1, 1);
  // Scatter applies the same complement on the way out, and only to the planes marked: 32768 -
  // 1000 = 31768 and 32768 - 3000 = 29768, while planes 1 and 3 receive their values as they are.
  cmyk.d.planes[0].invert = 1;
  cmyk.d.planes[2].invert = 1;
  const uint16_t ink[4] = {1000, 2000, 3000, 4000};
  ASSERT_TRUE(ScatterPixels(ink, C("CMYK"), &cmyk.d, 1, 1));
  EXPECT_EQ(cmyk.Plane<uint16_t>(0)[0], 31768);
  EXPECT_EQ(cmyk.Plane<uint16_t>(1)[0], 2000);
  EXPECT_EQ(cmyk.Plane<uint16_t>(2)[0], 29768);
  EXPECT_EQ(cmyk.Plane<uint16_t>(3)[0], 4000);

  PlanarImage f(C("RGB "), 3, 4, 1, 1);
  f.d.planes[2].invert = 1;
  f.Plane<float>(0)[0] = 0.25f;
  // Lies above 1.0 on purpose: floats are gathered without a clamp, so 1.5 has to come through.
  f.Plane<float>(1)[0] = 1.5f;
  f.Plane<float>(2)[0] = 0.25f;
  float px[4] = {9, 9, 9, 9};
  ASSERT_TRUE(GatherPixels(&f.d, px, C("fRGB"), 1, 1));
  EXPECT_EQ(px[0], 9.0f);  // pad float left as it was
  EXPECT_EQ(px[1], 0.25f);
  EXPECT_EQ(px[2], 1.5f);
  EXPECT_EQ(px[3], 0.75f);
}

// All three colours share one 16-bit word in plane 0. Each field is scaled by its own maximum, so
// a full field gives 32768 whether it is 5 bits (31) or 6 bits (63) wide.
TEST(GatherScatter, PackedRGBWords) {
  PlanarImage img(C("RGB "), 3, 2, 1, 2, QOR_BUFFER_PACKED_565);
  uint16_t* w = img.Plane<uint16_t>(0);
  w[0] = 0xF800;  // bits 11-15
  w[1] = 0x07E0;  // the 6-bit field
  uint16_t packed[8] = {};
  ASSERT_TRUE(GatherPixels(&img.d, packed, C("PRGB"), 1, 2));
  EXPECT_EQ(packed[1], 32768);
  EXPECT_EQ(packed[2], 0);
  EXPECT_EQ(packed[3], 0);
  EXPECT_EQ(packed[5], 0);
  EXPECT_EQ(packed[6], 32768);
  // With the fields reversed, the same word 0xF800 has its set bits in the last colour, so the
  // 32768 moves from packed[1] to packed[3].
  img.d.flags = QOR_BUFFER_PACKED_565 | QOR_BUFFER_PACKED_REVERSED;
  ASSERT_TRUE(GatherPixels(&img.d, packed, C("PRGB"), 1, 1));
  EXPECT_EQ(packed[1], 0);
  EXPECT_EQ(packed[3], 32768);

  // 5-5-5 round trip of every field value, and saturation of samples above 1.0.
  PlanarImage five(C("RGB "), 3, 2, 1, 32, QOR_BUFFER_PACKED_555);
  // Red and green rise with v while blue falls, so exchanging the first and last field would show
  // for every v, 31 being odd.
  for (uint32_t v = 0; v < 32; ++v) five.Plane<uint16_t>(0)[v] = static_cast<uint16_t>(v << 10 | v << 5 | (31 - v));
  std::vector<uint16_t> px(4 * 32);
  ASSERT_TRUE(GatherPixels(&five.d, px.data(), C("PRGB"), 1, 32));
  for (uint32_t v = 0; v < 32; ++v) {
    // Rounds v / 31 to the nearest step of 1/32768: v = 1 gives (32768 + 15) / 31 = 1057, and v =
    // 31 gives exactly 32768.
    EXPECT_EQ(px[4 * v + 1], (v * 32768 + 15) / 31);
    EXPECT_EQ(px[4 * v + 3], ((31 - v) * 32768 + 15) / 31);
  }
  std::vector<uint16_t> words(32);
  for (uint32_t v = 0; v < 32; ++v) words[v] = five.Plane<uint16_t>(0)[v];
  // Clears the 32 words (64 bytes) so that the comparison below sees what scatter wrote and not
  // the values set up before.
  std::memset(five.Plane<uint16_t>(0), 0, 64);
  ASSERT_TRUE(ScatterPixels(px.data(), C("PRGB"), &five.d, 1, 32));
  for (uint32_t v = 0; v < 32; ++v) EXPECT_EQ(five.Plane<uint16_t>(0)[v], words[v]) << v;
  // 65535 is about twice 1.0. It has to be limited to field value 31 before the shift, or it would
  // run past the five bits of its field.
  const uint16_t over[4] = {0, 65535, 0, 0};
  ASSERT_TRUE(ScatterPixels(over, C("PRGB"), &five.d, 1, 1));
  EXPECT_EQ(five.Plane<uint16_t>(0)[0], 31 << 10);
}

// L and the two colour axes follow different rules under each flag, so the host and packed triples
// are listed in the order L, a, b.
TEST(GatherScatter, LabEncodings) {
  struct Case {
    uint32_t flags;
    uint16_t host[3];
    uint16_t packed[3];
  };
  // Each row picks values where its rule bends. Without a flag, a and b saturate up to 49151, but
  // 49152 and above read as 0, like small negative numbers that wrapped. Signed words gain 16384
  // modulo 2^16, so 0xC000 becomes 0. Full-range a and b are halved (0xFFFF to 32767), with bit 15
  // flipped first when signed. The scaled form multiplies a and b by 257/128: 16320 gives 32767.5,
  // rounded to 32768, and 0x8000 would give 65792, so it is capped at 65535.
  const Case cases[] = {
      {QOR_BUFFER_LAB_V2_ENCODING, {0xFF00, 0x8000, 0x0000}, {32768, 16384, 0}},
      {0, {32768, 32768, 49151}, {32768, 32768, 32768}},
      {0, {100, 49152, 65535}, {100, 0, 0}},
      {QOR_BUFFER_SIGNED_AB, {5000, 0x0000, 0xC000}, {5000, 16384, 0}},
      {QOR_BUFFER_FULL_RANGE_16, {65535, 0x8000, 0xFFFF}, {32768, 16384, 32767}},
      {QOR_BUFFER_FULL_RANGE_16 | QOR_BUFFER_SIGNED_AB, {0, 0x0000, 0x7FFF}, {0, 16384, 32767}},
      {QOR_BUFFER_LAB_SCALED_16, {65535, 16320, 0x8000}, {32768, 32768, 65535}},
  };
  for (const Case& c : cases) {
    PlanarImage img(C("Lab "), 3, 2, 1, 1, c.flags);
    for (uint32_t i = 0; i < 3; ++i) img.Plane<uint16_t>(i)[0] = c.host[i];
    // The first word is padding that gather leaves alone for this packing, unlike the pad byte of
    // 'prgb', so the marker must survive.
    uint16_t px[4] = {0xAAAA, 0, 0, 0};
    ASSERT_TRUE(GatherPixels(&img.d, px, C("PLAB"), 1, 1)) << c.flags;
    EXPECT_EQ(px[0], 0xAAAA);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(px[1 + i], c.packed[i]) << c.flags << " " << i;
  }
  // Version 2 encoding scatters back exactly.
  PlanarImage v2(C("Lab "), 3, 2, 1, 1, QOR_BUFFER_LAB_V2_ENCODING);
  // L uses 0xFF00 as its 1.0, so 32768 becomes 65280, while a is simply doubled: 16384 becomes
  // 0x8000.
  const uint16_t px[4] = {0, 32768, 16384, 0};
  ASSERT_TRUE(ScatterPixels(px, C("PLAB"), &v2.d, 1, 1));
  EXPECT_EQ(v2.Plane<uint16_t>(0)[0], 0xFF00);
  EXPECT_EQ(v2.Plane<uint16_t>(1)[0], 0x8000);
  EXPECT_EQ(v2.Plane<uint16_t>(2)[0], 0);
  // Signed 15-bit+1 a and b write modulo 2^16.
  PlanarImage s(C("Lab "), 3, 2, 1, 1, QOR_BUFFER_SIGNED_AB);
  // 16384 is taken off a and b: 16384 becomes 0, and 0 wraps to 65536 - 16384 = 49152. L is not
  // shifted.
  const uint16_t neutral[4] = {0, 1234, 16384, 0};
  ASSERT_TRUE(ScatterPixels(neutral, C("PLAB"), &s.d, 1, 1));
  EXPECT_EQ(s.Plane<uint16_t>(0)[0], 1234);
  EXPECT_EQ(s.Plane<uint16_t>(1)[0], 0);
  EXPECT_EQ(s.Plane<uint16_t>(2)[0], 49152);

  // Writing with the other encodings, against the rules computed here.
  struct Write {
    uint32_t flags;
    uint16_t packed[3];
    uint16_t host[3];
  };
  // The reverse rules, again at their edges. Doubling a b of 32768 would give 65536, so it stops
  // at 65535. In the signed full-range row, 16384 doubles to 0x8000 and the flipped top bit makes
  // it 0. In the scaled row, 257 * 128 / 257 = 128 comes out exactly.
  const Write writes[] = {
      {QOR_BUFFER_FULL_RANGE_16, {16384, 0, 32768}, {32768, 0, 65535}},
      {QOR_BUFFER_FULL_RANGE_16 | QOR_BUFFER_SIGNED_AB, {32768, 16384, 0}, {65535, 0, 32768}},
      {QOR_BUFFER_LAB_SCALED_16, {32768, 257, 32768}, {65535, 128, (32768 * 128) / 257}},
      {QOR_BUFFER_LAB_V2_ENCODING, {16384, 100, 32768}, {(16384 * 65280 + 16384) >> 15, 200, 65535}},
  };
  for (const Write& w : writes) {
    // Byte swapping is added to every encoding, which also checks that the swap comes after the
    // arithmetic; in the other order the words would differ.
    PlanarImage img(C("Lab "), 3, 2, 1, 1, w.flags | QOR_BUFFER_BYTE_SWAPPED);
    const uint16_t in[4] = {0, w.packed[0], w.packed[1], w.packed[2]};
    ASSERT_TRUE(ScatterPixels(in, C("PLAB"), &img.d, 1, 1));
    for (uint32_t i = 0; i < 3; ++i) {
      const uint16_t stored = img.Plane<uint16_t>(i)[0];
      EXPECT_EQ(static_cast<uint16_t>(stored >> 8 | stored << 8), w.host[i]) << w.flags << " " << i;
    }
  }

  // 8-bit Lab with QOR_BUFFER_SIGNED_AB flips bit 7 of a and b only.
  PlanarImage lab8(C("Lab "), 3, 1, 1, 2, QOR_BUFFER_SIGNED_AB);
  // Only the first of the two columns is filled, because one pixel is gathered.
  lab8.Plane<uint8_t>(0)[0] = 200;
  lab8.Plane<uint8_t>(1)[0] = 0x80;
  lab8.Plane<uint8_t>(2)[0] = 0x00;
  uint8_t p8[8];
  ASSERT_TRUE(GatherPixels(&lab8.d, p8, C("plab"), 1, 1));
  EXPECT_EQ(p8[1], 200);
  EXPECT_EQ(p8[2], 0);
  EXPECT_EQ(p8[3], 128);
}

// Three 10-bit fields share a 32-bit word, the first colour in bits 20 to 29. XYZ fields are
// shifted up by 6, so 1023 becomes 65472 and not 65535.
TEST(GatherScatter, TenBitWords) {
  PlanarImage xyz(C("XYZ "), 3, 4, 1, 1, QOR_BUFFER_PACKED_10_BIT);
  // The two unused top bits are set here to show that gather ignores them; the scatter below has
  // to write them as 0.
  xyz.Plane<uint32_t>(0)[0] = 0xC0000000u | 1023u << 20 | 512u << 10 | 0u;
  uint16_t px[4] = {};
  ASSERT_TRUE(GatherPixels(&xyz.d, px, C("PXYZ"), 1, 1));
  EXPECT_EQ(px[1], 65472);
  EXPECT_EQ(px[2], 32768);
  EXPECT_EQ(px[3], 0);
  ASSERT_TRUE(ScatterPixels(px, C("PXYZ"), &xyz.d, 1, 1));
  EXPECT_EQ(xyz.Plane<uint32_t>(0)[0], 1023u << 20 | 512u << 10);
  // Reversed order reads the first colour from the low bits, so the 0 and the 65472 change places
  // while the middle field stays.
  xyz.d.flags = QOR_BUFFER_PACKED_10_BIT | QOR_BUFFER_PACKED_REVERSED;
  ASSERT_TRUE(GatherPixels(&xyz.d, px, C("PXYZ"), 1, 1));
  EXPECT_EQ(px[1], 0);
  EXPECT_EQ(px[3], 65472);

  PlanarImage lab(C("Lab "), 3, 4, 1, 1, QOR_BUFFER_PACKED_10_BIT);
  // In Lab words, L is scaled so that 1023 reaches 32768, but a and b are multiplied by 32, so a
  // full b field gives only 1023 * 32 = 32736.
  lab.Plane<uint32_t>(0)[0] = 1023u << 20 | 512u << 10 | 1023u;
  ASSERT_TRUE(GatherPixels(&lab.d, px, C("PLAB"), 1, 1));
  EXPECT_EQ(px[1], 32768);
  EXPECT_EQ(px[2], 16384);
  EXPECT_EQ(px[3], 32736);
  // a of 32768 (1.0) must not spill into L.
  const uint16_t top[4] = {0, 16384, 32768, 0};
  ASSERT_TRUE(ScatterPixels(top, C("PLAB"), &lab.d, 1, 1));
  // An a of 32768 divided by 32 is 1024, one more than ten bits hold. Unlimited, its carry would
  // land in bit 20 and turn the expected L of 512 into 513.
  const uint32_t word = lab.Plane<uint32_t>(0)[0];
  EXPECT_EQ(word >> 20, (16384u * 1023 + 16384) >> 15);
  EXPECT_EQ((word >> 10) & 0x3FF, 1023u);
  EXPECT_EQ(word & 0x3FF, 0u);
}

// Bytes become words by a shift of 8, so 255 gives 65280 and 128 gives 32768, which is 1.0 for
// XYZ. The way back drops the low byte without rounding: 511 becomes 1 and 255 becomes 0.
TEST(GatherScatter, XYZPlanes) {
  PlanarImage b(C("XYZ "), 3, 1, 1, 1);
  b.Plane<uint8_t>(0)[0] = 128;
  b.Plane<uint8_t>(1)[0] = 255;
  b.Plane<uint8_t>(2)[0] = 1;
  uint16_t px[4] = {0x5555, 0, 0, 0};
  ASSERT_TRUE(GatherPixels(&b.d, px, C("PXYZ"), 1, 1));
  EXPECT_EQ(px[0], 0x5555);
  EXPECT_EQ(px[1], 32768);
  EXPECT_EQ(px[2], 65280);
  EXPECT_EQ(px[3], 256);
  const uint16_t out[4] = {0, 65535, 511, 255};
  ASSERT_TRUE(ScatterPixels(out, C("PXYZ"), &b.d, 1, 1));
  EXPECT_EQ(b.Plane<uint8_t>(0)[0], 255);
  EXPECT_EQ(b.Plane<uint8_t>(1)[0], 1);
  EXPECT_EQ(b.Plane<uint8_t>(2)[0], 0);
  // 16-bit XYZ words are copied without the 15-bit+1 rule.
  PlanarImage w(C("XYZ "), 3, 2, 1, 1);
  // In RGB or CMYK this word would be cut to 32768; XYZ words may use the whole 16 bits.
  w.Plane<uint16_t>(0)[0] = 65535;
  ASSERT_TRUE(GatherPixels(&w.d, px, C("PXYZ"), 1, 1));
  EXPECT_EQ(px[1], 65535);
}

// ---- Layout checks ---------------------------------------------------------------------------

TEST(GatherScatter, RefusedLayoutsWriteNothing) {
  // Each row describes one layout that both directions must refuse; invert marks the last plane as
  // inverted.
  struct Case {
    uint32_t space, channels, size, flags, packing;
    bool invert;
  };
  // The rows cover flags that exclude each other, flags that do not suit the sample size or colour
  // space, inversion where it is not supported, packings not accepted for the buffer, and sample
  // sizes or channel counts that disagree with the packing. A row should break only one rule, or
  // it no longer proves that this rule is checked.
  const Case cases[] = {
      {C("RGB "), 3, 2, QOR_BUFFER_PACKED_555 | QOR_BUFFER_PACKED_565, C("PRGB"), false},
      {C("RGB "), 3, 2, QOR_BUFFER_PACKED_REVERSED, C("PRGB"), false},
      {C("RGB "), 3, 2, QOR_BUFFER_FULL_RANGE_16 | QOR_BUFFER_PACKED_555, C("PRGB"), false},
      {C("RGB "), 3, 2, QOR_BUFFER_PACKED_555, C("PRGB"), true},
      {C("RGB "), 3, 1, QOR_BUFFER_FULL_RANGE_16, C("prgb"), false},
      {C("RGB "), 3, 4, QOR_BUFFER_BYTE_SWAPPED, C("fRGB"), false},
      {C("Lab "), 3, 2, QOR_BUFFER_LAB_V2_ENCODING | QOR_BUFFER_SIGNED_AB, C("PLAB"), false},
      {C("Lab "), 3, 2, QOR_BUFFER_LAB_SCALED_16 | QOR_BUFFER_FULL_RANGE_16, C("PLAB"), false},
      {C("Lab "), 3, 2, QOR_BUFFER_PACKED_REVERSED, C("PLAB"), false},
      {C("Lab "), 3, 4, 0, C("PLAB"), false},  // float Lab is refused
      {C("Lab "), 3, 4, QOR_BUFFER_PACKED_10_BIT | QOR_BUFFER_BYTE_SWAPPED, C("PLAB"), false},
      {C("Lab "), 3, 2, QOR_BUFFER_PACKED_10_BIT, C("PLAB"), false},
      {C("Lab "), 3, 2, 0, C("PLAB"), true},
      {C("Lab "), 3, 1, 0, C("plab"), true},
      {C("XYZ "), 3, 1, QOR_BUFFER_BYTE_SWAPPED, C("PXYZ"), false},
      {C("XYZ "), 3, 2, QOR_BUFFER_PACKED_10_BIT, C("PXYZ"), false},
      {C("XYZ "), 3, 2, 0, C("PXYZ"), true},
      {C("XYZ "), 3, 4, 0, C("fXYZ"), true},
      {C("GRAY"), 1, 2, QOR_BUFFER_SIGNED_AB, C("G15K"), false},
      {C("GRAY"), 1, 2, 0x200, C("G15K"), false},
      {C("GRAY"), 1, 1, 0, C("g8w0"), false},
      {C("3CLR"), 3, 1, 0, C("3clr"), false},
      {C("4CLR"), 4, 2, 0, C("4CLR"), false},
      {C("RGB "), 3, 2, 0, C("XRGB"), false},
      {0, 0, 1, 0, C("null"), false},
      {C("GRAY"), 1, 2, 0, C("g8k0"), false},  // sample size does not fit the packing
      {C("RGB "), 2, 1, 0, C("prgb"), false},  // channel count does not fit
  };
  for (const Case& c : cases) {
    PlanarImage img(c.space, c.channels, c.size, 2, 2, c.flags);
    // The test of invert also protects the index: the 'null' row has no channels, and channels - 1
    // would wrap around.
    if (c.invert) img.d.planes[c.channels - 1].invert = 1;
    // Four pixels of 'fRGB' take 4 * 16 = 64 bytes, so a call accepted by mistake still stays
    // inside the array.
    uint8_t packed[64];
    std::memset(packed, 0xEE, sizeof packed);
    EXPECT_FALSE(GatherPixels(&img.d, packed, c.packing, 2, 2)) << std::hex << c.packing << " " << c.flags;
    for (uint8_t v : packed) ASSERT_EQ(v, 0xEE);
    // The planes hold zeros and packed holds 0xEE, so any sample that scatter wrote would show in
    // the comparison.
    std::vector<std::vector<uint64_t>> before = img.storage;
    EXPECT_FALSE(ScatterPixels(packed, c.packing, &img.d, 2, 2));
    EXPECT_EQ(img.storage, before);
    EXPECT_FALSE(GatherPixels(&img.d, packed, c.packing, 0, 2));  // checks come first
  }
}

// With an accepted layout, zero rows succeed and touch nothing, which is why 5 columns are fine
// for a 1 x 1 image and even a null plane passes. As soon as there is a row to visit, the null
// plane makes both directions fail.
TEST(GatherScatter, RowsZeroAndNullPlanes) {
  PlanarImage img(C("RGB "), 3, 1, 1, 1);
  uint8_t packed[4];
  EXPECT_TRUE(GatherPixels(&img.d, packed, C("prgb"), 0, 5));
  img.d.planes[1].plane = nullptr;
  EXPECT_TRUE(GatherPixels(&img.d, packed, C("prgb"), 0, 5));
  EXPECT_FALSE(GatherPixels(&img.d, packed, C("prgb"), 1, 1));
  EXPECT_FALSE(ScatterPixels(packed, C("prgb"), &img.d, 1, 1));
  EXPECT_FALSE(GatherPixels(nullptr, packed, C("prgb"), 1, 1));
}

// ---- Traversal -------------------------------------------------------------------------------

TEST(GatherScatter, EachPlaneAdvancesByItsOwnSteps) {
  // Five 16-bit planes in one block with different row steps and negative column steps.
  const uint32_t rows = 3, columns = 4;
  // Each plane has 64 words to itself. The last one reaches word 3 + 2 * 8 = 19 of its part, so
  // the planes cannot overlap.
  std::vector<uint16_t> block(5 * 64, 0);
  BufferDescriptor d{};
  d.space = C("5CLR");
  d.channels = 5;
  d.bytesPerSample = 2;
  for (uint32_t i = 0; i < 5; ++i) {
    // Row lengths differ from plane to plane, 4 words for the first up to 8 for the fifth, so
    // using one plane's step for another reads wrong values.
    const int32_t rowStep = static_cast<int32_t>(2 * (columns + i));  // words
    d.planes[i].rowStep = rowStep + 1;                                 // odd bit dropped
    d.planes[i].columnStep = -2;
    // With a column step of -2 the plane pointer marks column 0 at the highest address of the row,
    // and later columns lie below it.
    d.planes[i].plane = block.data() + 64 * i + (columns - 1);
  }
  // Computes the same address independently, in words: plane 2, row 1, column 3 is 128 + 3 + 6 - 3
  // = 134. Values of 1000 * i + 10 * r + c are unique and stay below 32768, so saturation plays no
  // part.
  auto host = [&](uint32_t i, uint32_t r, uint32_t c) -> uint16_t& {
    return block[64 * i + (columns - 1) + r * (columns + i) - c];
  };
  for (uint32_t i = 0; i < 5; ++i)
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t c = 0; c < columns; ++c) host(i, r, c) = static_cast<uint16_t>(1000 * i + 10 * r + c);
  std::vector<uint16_t> packed(5 * rows * columns);
  ASSERT_TRUE(GatherPixels(&d, packed.data(), C("5CLR"), rows, columns));
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < columns; ++c)
      for (uint32_t i = 0; i < 5; ++i)
        ASSERT_EQ(packed[(r * columns + c) * 5 + i], 1000 * i + 10 * r + c) << r << c << i;
  // Shifts every value so that scatter has to store something new; the words left from the setup
  // would otherwise pass.
  for (uint16_t& v : packed) v = static_cast<uint16_t>(v + 7);
  ASSERT_TRUE(ScatterPixels(packed.data(), C("5CLR"), &d, rows, columns));
  for (uint32_t i = 0; i < 5; ++i)
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t c = 0; c < columns; ++c) ASSERT_EQ(host(i, r, c), 1000 * i + 10 * r + c + 7);
}

TEST(GatherScatter, InterleavedPlanesDescribePackedPixels) {
  // Three planes one byte apart with column step 3 are packed RGB.
  std::vector<uint8_t> rgb = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
  BufferDescriptor d{};
  d.space = C("RGB ");
  d.channels = 3;
  d.bytesPerSample = 1;
  // Plane i starts at byte i; a row step of 6 is two columns of three bytes.
  for (uint32_t i = 0; i < 3; ++i) d.planes[i] = {rgb.data() + i, 6, 3, 0, 0};
  uint8_t packed[16];
  ASSERT_TRUE(GatherPixels(&d, packed, C("prgb"), 2, 2));
  const uint8_t expected[16] = {0, 10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0, 100, 110, 120};
  EXPECT_EQ(std::memcmp(packed, expected, 16), 0);
}

// Interleaved 3- and 4-channel word and float buffers (padded pixels, rows bottom up) give the
// same packed pixels and the same host samples as separate planes holding the same values.
TEST(GatherScatter, InterleavedBuffersMatchSeparatePlanes) {
  struct Case {
    uint32_t packing, space, channels, size, flags;
  } cases[] = {
      {C("fRGB"), C("RGB "), 3, 4, 0},
      {C("PRGB"), C("RGB "), 3, 2, 0},
      {C("PRGB"), C("RGB "), 3, 2, QOR_BUFFER_FULL_RANGE_16},
      {C("PRGB"), C("RGB "), 3, 2, QOR_BUFFER_FULL_RANGE_16 | QOR_BUFFER_BYTE_SWAPPED},
      {C("CMYK"), C("CMYK"), 4, 2, QOR_BUFFER_FULL_RANGE_16},
      {C("CMYK"), C("CMYK"), 4, 2, QOR_BUFFER_BYTE_SWAPPED},
  };
  std::mt19937 rng(99);
  const uint32_t rows = 3, columns = 5, pad = 1;  // one spare sample after each pixel
  for (const Case& k : cases) {
    SCOPED_TRACE(k.packing);
    // One RGB word pixel takes (3 + 1) * 2 = 8 bytes, and a row of five takes 40.
    const uint32_t n = k.channels, size = k.size, pixelBytes = (n + pad) * size, rowBytes = columns * pixelBytes;
    std::vector<uint8_t> host(rows * rowBytes);
    for (uint8_t& b : host) b = static_cast<uint8_t>(rng());
    PlanarImage planes(k.space, n, size, rows, columns, k.flags);
    // Keeps space, sample size and flags from the separate planes and replaces only the pointers
    // and steps, so the two descriptors differ in layout alone.
    BufferDescriptor d = planes.d;
    for (uint32_t i = 0; i < n; ++i) {
      // Row 0 is the last row in memory and the negative row step climbs towards the start of the
      // buffer.
      d.planes[i].plane = host.data() + (rows - 1) * rowBytes + i * size;
      d.planes[i].rowStep = -static_cast<int32_t>(rowBytes);
      d.planes[i].columnStep = static_cast<int32_t>(pixelBytes);
    }
    auto sample = [&](uint32_t i, uint32_t r, uint32_t c) { return host.data() + (rows - 1 - r) * rowBytes + c * pixelBytes + i * size; };
    auto planeSample = [&](uint32_t i, uint32_t r, uint32_t c) { return planes.Plane<uint8_t>(i) + (r * columns + c) * size; };
    for (uint32_t i = 0; i < n; ++i)
      for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < columns; ++c) std::memcpy(planeSample(i, r, c), sample(i, r, c), size);

    const size_t packedBytes = size_t{rows} * columns * 4 * size;
    // Both results start with the same filler, so pad samples that gather leaves alone compare
    // equal.
    std::vector<uint8_t> fromHost(packedBytes, 0xA5), fromPlanes(packedBytes, 0xA5);
    ASSERT_TRUE(GatherPixels(&d, fromHost.data(), k.packing, rows, columns));
    ASSERT_TRUE(GatherPixels(&planes.d, fromPlanes.data(), k.packing, rows, columns));
    EXPECT_EQ(fromHost, fromPlanes);

    std::vector<uint8_t> packed(packedBytes);
    if (size == 2) {
      for (size_t j = 0; j < packed.size(); j += 2) {
        // Words stay within 0..32768, the valid range of packed samples.
        const uint16_t v = static_cast<uint16_t>(rng() % 32769);
        std::memcpy(&packed[j], &v, 2);
      }
    } else {
      for (uint8_t& b : packed) b = static_cast<uint8_t>(rng());  // any float bits, NaNs too
    }
    // Taken before scatter, to prove later that the spare sample behind each pixel was not
    // written.
    const std::vector<uint8_t> before = host;
    ASSERT_TRUE(ScatterPixels(packed.data(), k.packing, &d, rows, columns));
    ASSERT_TRUE(ScatterPixels(packed.data(), k.packing, &planes.d, rows, columns));
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t c = 0; c < columns; ++c) {
        for (uint32_t i = 0; i < n; ++i)
          ASSERT_EQ(0, std::memcmp(sample(i, r, c), planeSample(i, r, c), size)) << r << c << i;
        const size_t spare = (rows - 1 - r) * rowBytes + c * pixelBytes + n * size;
        ASSERT_EQ(0, std::memcmp(&host[spare], &before[spare], size));  // the pad is left alone
      }
  }
}

// Random round trips of every n-channel 8-bit and 16-bit code through scatter and gather.
TEST(GatherScatter, RoundTripsOfManyChannelCodes) {
  std::mt19937 rng(12345);
  for (uint32_t n = 2; n <= 15; ++n) {
    // The three- and four-channel codes of this family are refused, as the layout test shows.
    if (n == 3 || n == 4) continue;
    // The channel count is the first character of the code, continued in hexadecimal: 10 gives 'A'
    // and 15 gives 'F'.
    const char digit = static_cast<char>(n < 10 ? '0' + n : 'A' + n - 10);
    const uint32_t space = QOR_FOURCC(digit, 'C', 'L', 'R');
    const uint32_t code8 = QOR_FOURCC(digit, 'c', 'l', 'r');
    PlanarImage b(space, n, 1, 3, 5);
    std::vector<uint8_t> p8(n * 15);
    for (uint8_t& v : p8) v = static_cast<uint8_t>(rng());
    ASSERT_TRUE(ScatterPixels(p8.data(), code8, &b.d, 3, 5)) << n;
    std::vector<uint8_t> q8(p8.size());
    ASSERT_TRUE(GatherPixels(&b.d, q8.data(), code8, 3, 5));
    EXPECT_EQ(p8, q8);

    PlanarImage w(space, n, 2, 3, 5, QOR_BUFFER_FULL_RANGE_16);
    std::vector<uint16_t> p16(n * 15);
    // Limited to 32768, since a larger word would be saturated on the way and could not come back.
    for (uint16_t& v : p16) v = static_cast<uint16_t>(rng() % 32769);
    // In capitals the packing code for 16-bit samples equals the code of the colour space, so
    // space serves as both.
    ASSERT_TRUE(ScatterPixels(p16.data(), space, &w.d, 3, 5));
    std::vector<uint16_t> q16(p16.size());
    ASSERT_TRUE(GatherPixels(&w.d, q16.data(), space, 3, 5));
    EXPECT_EQ(p16, q16);  // 15-bit+1 to full range and back is exact
  }
}

// Planar buffers through gather, the float pipeline and scatter, as the apply path runs them.
TEST(GatherScatter, PlanarBuffersThroughThePipeline) {
  EnsureKernelTable();
  const QORKernelTable& t = KernelTable();
  const uint32_t rows = 4, columns = 70;  // 280 pixels: two chunks
  std::mt19937 rng(7);

  // 16-bit RGB, one plane inverted, full-range samples: 'PRGB' in and out (kinds 40 and 'C').
  PlanarImage src(C("RGB "), 3, 2, rows, columns, QOR_BUFFER_FULL_RANGE_16);
  PlanarImage dst(C("RGB "), 3, 2, rows, columns, QOR_BUFFER_FULL_RANGE_16);
  // The same plane is inverted on both sides, so the two complements have to cancel.
  src.d.planes[1].invert = dst.d.planes[1].invert = 1;
  for (uint32_t i = 0; i < 3; ++i)
    for (uint32_t k = 0; k < rows * columns; ++k) src.Plane<uint16_t>(i)[k] = static_cast<uint16_t>(rng());
  std::vector<uint16_t> packed(4 * rows * columns), out(4 * rows * columns);
  ASSERT_TRUE(t.GatherPixels(&src.d, packed.data(), C("PRGB"), rows, columns));
  const UnpackDescriptor unpack{40, 0, {}};
  const PackDescriptor pack{'C'};
  t.ApplyStepPipeline(packed.data(), out.data(), rows * columns, 4, 64, 64, &unpack, nullptr, &pack, 1);
  ASSERT_TRUE(t.ScatterPixels(out.data(), C("PRGB"), &dst.d, rows, columns));
  for (uint32_t i = 0; i < 3; ++i) {
    for (uint32_t k = 0; k < rows * columns; ++k) {
      // Full range to 15-bit+1 and back: every value returns within one step of 65535/32768.
      const int32_t a = src.Plane<uint16_t>(i)[k];
      const int32_t b = dst.Plane<uint16_t>(i)[k];
      // 65536 host values pass through 32769 levels, so some must move: 3 is gathered as 2 and
      // comes back as 4.
      ASSERT_LE(std::abs(a - b), 1) << i << " " << k;
    }
  }

  // 16-bit CMYK planes: ink complement on unpack (kind 53) and pack ('P') cancels out exactly.
  PlanarImage cmyk(C("CMYK"), 4, 2, rows, columns);
  PlanarImage back(C("CMYK"), 4, 2, rows, columns);
  // Values above 32768 would be saturated by gather and spoil the exact comparison at the end.
  for (uint32_t i = 0; i < 4; ++i)
    for (uint32_t k = 0; k < rows * columns; ++k) cmyk.Plane<uint16_t>(i)[k] = static_cast<uint16_t>(rng() % 32769);
  ASSERT_TRUE(t.GatherPixels(&cmyk.d, packed.data(), C("CMYK"), rows, columns));
  const UnpackDescriptor unpackCMYK{53, 0, {}};
  const PackDescriptor packCMYK{'P'};
  t.ApplyStepPipeline(packed.data(), out.data(), rows * columns, 4, 64, 64, &unpackCMYK, nullptr, &packCMYK, 0);
  ASSERT_TRUE(t.ScatterPixels(out.data(), C("CMYK"), &back.d, rows, columns));
  // Compares whole vectors, including the spare words behind the samples, which stay zero in both
  // images.
  EXPECT_EQ(cmyk.storage, back.storage);
}

}  // namespace
