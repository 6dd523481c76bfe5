// The curve routines of the table builders and the value scales they quantise to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "optimized/optimized_curves.h"

namespace {

std::vector<uint16_t> Identity() {
  std::vector<uint16_t> c(256);
  IdentityRamp256(c.data());
  return c;
}

TEST(OptimizedCurves, SmoothingKeepsTheIdentityAndBoundsEverySlope) {
  for (uint32_t k : {2u, 8u}) {
    std::vector<uint16_t> c = Identity();
    SmoothCurve256(c.data(), k);
    EXPECT_EQ(c, Identity()) << "k " << k;
  }
  // A steep jump in the middle: the result climbs from 0 to 32768 in steps of m..M.
  struct {
    uint32_t k, m, M;
  } limits[] = {{2, 64, 258}, {8, 16, 1032}};
  for (const auto& l : limits) {
    std::vector<uint16_t> c(256);
    for (uint32_t i = 0; i < 256; ++i) c[i] = i < 128 ? 0 : 32768;
    SmoothCurve256(c.data(), l.k);
    EXPECT_EQ(c[0], 0);
    EXPECT_EQ(c[255], 32768);
    for (uint32_t i = 1; i < 256; ++i) {
      EXPECT_GE(c[i] - c[i - 1], int(l.m)) << i;
      EXPECT_LE(c[i] - c[i - 1], int(l.M)) << i;
    }
  }
}

// All outputs 16384 with k = 2: the forward pass climbs by 258 to 16384, then by 64, and is
// pushed up by 258 per code at the end; the backward pass mirrors it. Their mean climbs by 258
// up to code 21, by 64 from code 64 to 191, by 258 from code 236, with steps of about 161
// between (not 258 then 64 throughout, as a quick reading suggests).
TEST(OptimizedCurves, AFlatResponseSmoothsIntoTheRampTheAlgorithmGives) {
  std::vector<uint16_t> c(256, 16384);
  ASSERT_TRUE(IsCurveMonotonic256(c.data()));
  SmoothCurve256(c.data(), 2);
  for (uint32_t i = 0; i <= 21; ++i) EXPECT_EQ(c[i], 258 * i) << i;
  for (uint32_t i = 64; i <= 191; ++i) EXPECT_EQ(c[i], 8224 + 64 * i) << i;
  for (uint32_t i = 236; i <= 255; ++i) EXPECT_EQ(c[i], 32768 - 258 * (255 - i)) << i;
  for (uint32_t i = 23; i <= 62; ++i) EXPECT_EQ(c[i] - c[i - 1], (258 + 64) / 2) << i;
}

TEST(OptimizedCurves, InverseOfTheIdentityIsTheIdentityAndInterpolates) {
  const std::vector<uint16_t> c = Identity();
  uint16_t inverse[1025];
  InvertCurve1025(c.data(), inverse);
  for (uint32_t j = 0; j <= 1024; ++j) ASSERT_EQ(inverse[j], 32 * j) << j;
  EXPECT_EQ(InterpolateCurve1025(inverse, 0), 0);
  EXPECT_EQ(InterpolateCurve1025(inverse, 32768), 32768);
  EXPECT_EQ(InterpolateCurve1025(inverse, 12345), 12345);
  // A curve that rises twice as fast as the identity to its top at code 128 and stays there.
  std::vector<uint16_t> steep(256);
  for (uint32_t i = 0; i < 256; ++i) steep[i] = static_cast<uint16_t>(std::min<uint32_t>(257 * i, 32768));
  InvertCurve1025(steep.data(), inverse);
  EXPECT_EQ(inverse[0], 0);
  EXPECT_NEAR(inverse[512], 8192, 32);   // half way up at a quarter of the input
  EXPECT_EQ(inverse[1024], 32768);  // the top is level to the end: the search runs through it
  for (uint32_t j = 1; j <= 1024; ++j) EXPECT_GE(inverse[j], inverse[j - 1]);
}

TEST(OptimizedCurves, MonotonicityAndScales) {
  std::vector<uint16_t> c = Identity();
  EXPECT_TRUE(IsCurveMonotonic256(c.data()));
  c[200] = c[199] - 1;
  EXPECT_FALSE(IsCurveMonotonic256(c.data()));
  // Uniform node lists N9, N16, N25.
  for (uint32_t k = 0; k < 9; ++k) EXPECT_EQ(UniformNode(9, k), 4096 * k);
  EXPECT_EQ(UniformNode(16, 1), 2185);  // floor((32768 + 7) / 15)
  EXPECT_EQ(UniformNode(16, 15), 32768);
  EXPECT_EQ(UniformNode(25, 12), 16384);
  EXPECT_EQ(UniformNode(25, 1), 1365);  // floor((32768 + 12) / 24)
  // 8-bit quantisation of 15+1 values; a Lab a or b of 32768 is 255, not 256.
  EXPECT_EQ(Quantize8(0), 0);
  EXPECT_EQ(Quantize8(32768), 255);
  EXPECT_EQ(Quantize8(16448), 128);
  for (uint32_t v = 0; v < 256; ++v) EXPECT_EQ(Quantize8((257 * v + 1) >> 1), v);
  EXPECT_EQ(QuantizeLabAB8(32768), 255);
  EXPECT_EQ(QuantizeLabAB8(16384), 128);
  EXPECT_EQ(QuantizeLabAB8(63), 0);
  EXPECT_EQ(QuantizeLabAB8(64), 1);
}

}  // namespace
