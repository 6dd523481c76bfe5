#include "kernels/mixer_kernels.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "kernels/kernel_table.h"

namespace {

using Pixel = std::array<uint16_t, 4>;  // pad, X, Y, Z

struct Image {
  std::vector<uint16_t> words;
  explicit Image(size_t n, Pixel p = {0, 0, 0, 0}) : words(n * 4) {
    for (size_t i = 0; i < n; ++i) Set(i, p);
  }
  void Set(size_t i, Pixel p) { std::memcpy(&words[i * 4], p.data(), 8); }
  Pixel At(size_t i) const {
    Pixel p;
    std::memcpy(p.data(), &words[i * 4], 8);
    return p;
  }
  uint16_t* Data() { return words.data(); }
};

std::array<uint16_t, 256> Table(uint16_t fill) {
  std::array<uint16_t, 256> t;
  t.fill(fill);
  return t;
}

TEST(MixerKernels, TheTableHoldsTheMixers) {
  EnsureKernelTable();
  EXPECT_EQ(gKernelTable.SpotMixKernel8, &SpotMixKernel8);
  EXPECT_EQ(gKernelTable.SpotMixKernel15, &SpotMixKernel15);
  EXPECT_EQ(gKernelTable.TintMixKernel, &TintMixKernel);
  EXPECT_EQ(gKernelTable.AlphaMixKernel, &AlphaMixKernel);
  EXPECT_EQ(gKernelTable.CheckerMixKernel, &CheckerMixKernel);
}

// Weight of the image pixel: 0 writes the colour (pad kept), 32768 and above leave it, and
// between them the blend rounds halves up with a flooring shift in both directions.
TEST(MixerKernels, AlphaWeights) {
  auto w = Table(32768);
  w[0] = 0;
  w[2] = 16384;
  w[3] = 40000;
  const Pixel colour = {7, 1000, 2000, 3};
  const uint8_t mask[] = {0, 1, 2, 3, 2};
  Image img(5, {9, 3000, 2000, 1000});
  img.Set(4, {9, 3, 0, 0});
  AlphaMixKernel(mask, img.Data(), 5, colour.data(), w.data());
  EXPECT_EQ(img.At(0), (Pixel{9, 1000, 2000, 3}));
  EXPECT_EQ(img.At(1), (Pixel{9, 3000, 2000, 1000}));
  // X: 1000 + 1000.5 floors to 2000; Z: 3 + (997 * 16384 + 16384) >> 15 = 3 + 499.
  EXPECT_EQ(img.At(2), (Pixel{9, 2000, 2000, 502}));
  EXPECT_EQ(img.At(3), (Pixel{9, 3000, 2000, 1000}));
  // 1.5 rounds to 2 from either side: lerp(1000, 3, .5) and lerp(3, 0, .5).
  EXPECT_EQ(img.At(4), (Pixel{9, 502, 1000, 2}));
  AlphaMixKernel(mask, img.Data(), 0, colour.data(), w.data());  // count 0 does nothing
  EXPECT_EQ(img.At(0), (Pixel{9, 1000, 2000, 3}));
}

struct SpotCase {
  const char* name;
  uint16_t opacity;
  uint16_t weight;
  Pixel pixel;
  Pixel colour;
  Pixel expected;
};

// Both spot kernels over one mask level each (8-bit 255 and 15-bit 32768 read ramp[255]).
TEST(MixerKernels, SpotBlends) {
  const SpotCase cases[] = {
      {"white at opacity 0 takes the colour", 0, 0, {1, 32768, 32768, 32768}, {0, 100, 200, 300}, {1, 100, 200, 300}},
      {"two highlights keep the larger", 0, 0, {1, 40000, 40000, 50000}, {0, 50000, 20000, 40000},
       {1, 50000, 24414, 50000}},
      {"opacity 0, half weight", 0, 16384, {1, 20000, 20000, 20000}, {0, 10000, 10000, 10000}, {1, 13052, 13052, 13052}},
      {"half opacity, weight 0", 16384, 0, {1, 20000, 20000, 20000}, {0, 10000, 10000, 10000}, {1, 8052, 8052, 8052}},
      {"weight 32768 leaves the pixel", 16384, 32768, {5, 1, 2, 65535}, {0, 9, 9, 9}, {5, 1, 2, 65535}},
      {"full opacity, weight 0 gives the colour", 32768, 0, {5, 1, 2, 3}, {0, 9, 8, 7}, {5, 9, 8, 7}},
      {"full opacity, half weight", 32768, 16384, {5, 10000, 0, 0}, {0, 0, 0, 3}, {5, 5000, 0, 2}},
  };
  for (const SpotCase& c : cases) {
    auto ramp = Table(c.weight);
    const uint8_t mask8[] = {255};
    const uint16_t mask15[] = {32768, 40000, 0xFFFF};
    Image a(1, c.pixel), b(3, c.pixel);
    SpotMixKernel8(mask8, a.Data(), 1, c.colour.data(), c.opacity, ramp.data());
    SpotMixKernel15(mask15, b.Data(), 3, c.colour.data(), c.opacity, ramp.data());
    EXPECT_EQ(a.At(0), c.expected) << c.name;
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(b.At(i), c.expected) << c.name << " 15-bit sample " << mask15[i];
  }
}

// The 15-bit mask interpolates between ramp entries; its ends read one entry alone.
TEST(MixerKernels, Spot15InterpolatesTheRamp) {
  auto ramp = Table(32768);
  ramp[0] = 0;
  ramp[127] = 0;
  ramp[128] = 32768;
  ramp[254] = 0;  // never read beside ramp[255] at the top
  const Pixel colour = {0, 0, 0, 0};
  // 16384 * 255 >> 15 = 127 with fraction one half: weight 16384; 0 reads ramp[0].
  const uint16_t mask[] = {16384, 0, 32768};
  Image img(3, {0, 10000, 10000, 10000});
  SpotMixKernel15(mask, img.Data(), 3, colour.data(), 32768, ramp.data());
  EXPECT_EQ(img.At(0), (Pixel{0, 5000, 5000, 5000}));
  EXPECT_EQ(img.At(1), (Pixel{0, 0, 0, 0}));
  EXPECT_EQ(img.At(2), (Pixel{0, 10000, 10000, 10000}));
}

// At full opacity the 8-bit spot kernel is the alpha kernel with the ramp as weights.
TEST(MixerKernels, Spot8AtFullOpacityIsAlpha) {
  std::array<uint16_t, 256> ramp;
  for (int i = 0; i < 256; ++i) ramp[i] = uint16_t(i * 32768 / 255);
  std::vector<uint8_t> mask(256);
  Image a(256), b(256);
  for (int i = 0; i < 256; ++i) {
    mask[i] = uint8_t(i * 7);
    a.Set(i, {uint16_t(i), uint16_t(i * 251), uint16_t(65535 - i * 13), uint16_t(i * 97)});
  }
  b.words = a.words;
  const Pixel colour = {3, 40000, 123, 32768};
  SpotMixKernel8(mask.data(), a.Data(), 256, colour.data(), 32768, ramp.data());
  AlphaMixKernel(mask.data(), b.Data(), 256, colour.data(), ramp.data());
  EXPECT_EQ(a.words, b.words);
}

struct TintCase {
  const char* name;
  uint16_t opacity;
  uint16_t weight;
  Pixel expected;  // pixel {1, 20000, 20000, 20000}, tint colour 10000
};

TEST(MixerKernels, TintBlends) {
  const TintCase cases[] = {
      {"weight 0, opaque", 32768, 0, {1, 20000, 20000, 20000}},
      {"weight 0, half opacity", 16384, 0, {1, 20000, 20000, 20000}},
      {"weight 0, opacity 0", 0, 0, {1, 20000, 20000, 20000}},
      {"full tint, opaque", 32768, 32768, {1, 10000, 10000, 10000}},
      {"half tint, opaque", 32768, 16384, {1, 15000, 15000, 15000}},
      {"opacity 0 inks", 0, 32768, {1, 6104, 6104, 6104}},
      {"full tint, half opacity", 16384, 32768, {1, 8052, 8052, 8052}},
      // lerp(20000, 8052, .5) = 20000 + floor(-5973.5)
      {"half tint, half opacity", 16384, 16384, {1, 14026, 14026, 14026}},
  };
  for (const TintCase& c : cases) {
    std::vector<uint16_t> table(256 * 4, 0);
    table[5 * 4 + 0] = c.weight;
    for (int ch = 1; ch <= 3; ++ch) table[5 * 4 + ch] = 10000;
    const uint8_t mask[] = {5};
    Image img(1, {1, 20000, 20000, 20000});
    TintMixKernel(mask, img.Data(), 1, table.data(), c.opacity);
    EXPECT_EQ(img.At(0), c.expected) << c.name;
  }
}

// The squares follow image coordinates: a rectangle at (3, 5) starts in colour 1 (5 ^ 3 = 6)
// and turns to colour 2 at column 8.
TEST(MixerKernels, CheckerIsAnchoredToTheImage) {
  const Pixel c1 = {11, 1, 2, 3}, c2 = {22, 4, 5, 6};
  std::vector<uint8_t> alpha(4 * 20, 0);
  Image img(4 * 20, {0, 100, 100, 100});
  CheckerMixKernel(alpha.data(), img.Data(), 4, 20, 3, 5, 8, c1.data(), c2.data());
  EXPECT_EQ(img.At(0), c1);
  EXPECT_EQ(img.At(2), c1);
  EXPECT_EQ(img.At(3), c2);   // x = 8, y = 3
  EXPECT_EQ(img.At(20 + 2), c1);
  EXPECT_EQ(img.At(20 * 1 + 3), c2);
  EXPECT_EQ(img.At(20 * 4 - 1), c2);  // x = 24, y = 6: 30 & 8
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 20; ++c)
      EXPECT_EQ(img.At(r * 20 + c), (((5 + c) ^ (3 + r)) & 8) != 0 ? c2 : c1) << r << "," << c;
}

TEST(MixerKernels, CheckerAlphaAndBounds) {
  const Pixel c1 = {11, 0, 1000, 3}, c2 = {22, 4, 5, 6};
  const uint8_t alpha[] = {255, 128, 0};
  Image img(3, {7, 1000, 0, 4});
  CheckerMixKernel(alpha, img.Data(), 1, 3, 0, 0, 8, c1.data(), c2.data());
  EXPECT_EQ(img.At(0), (Pixel{7, 1000, 0, 4}));
  // w = (128 * 257 + 1) >> 1 = 16448: lerp(0, 1000, w) = 502, lerp(1000, 0, w) = 498.
  EXPECT_EQ(img.At(1), (Pixel{7, 502, 498, 4}));
  EXPECT_EQ(img.At(2), c1);
  // Negative or zero rows and columns leave everything alone.
  Image untouched(3, {7, 1, 1, 1});
  const std::vector<uint16_t> before = untouched.words;
  const int32_t bad[][2] = {{-1, 3}, {1, -3}, {0, 3}, {1, 0}, {INT32_MIN, INT32_MIN}};
  for (const auto& b : bad) {
    CheckerMixKernel(alpha, untouched.Data(), b[0], b[1], 0, 0, 8, c1.data(), c2.data());
    EXPECT_EQ(untouched.words, before) << b[0] << " x " << b[1];
  }
}

// Cutting the rectangle into row bands with their own origins gives the whole result.
TEST(MixerKernels, CheckerInTwoHalvesEqualsTheWhole) {
  const Pixel c1 = {1, 10, 20, 30}, c2 = {2, 40, 50, 60};
  const int rows = 16, cols = 24;
  std::vector<uint8_t> alpha(rows * cols);
  for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = uint8_t(i * 37);
  Image whole(rows * cols, {0, 30000, 30000, 30000}), halves = whole;
  CheckerMixKernel(alpha.data(), whole.Data(), rows, cols, 1, 2, 4, c1.data(), c2.data());
  CheckerMixKernel(alpha.data(), halves.Data(), 7, cols, 1, 2, 4, c1.data(), c2.data());
  CheckerMixKernel(alpha.data() + 7 * cols, halves.Data() + 7 * cols * 4, rows - 7, cols, 8, 2, 4, c1.data(),
                   c2.data());
  EXPECT_EQ(whole.words, halves.words);
}

}  // namespace
