#include "transform/engine/black_ramps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

uint16_t Word(double p) { return uint16_t(std::floor(p * 32768.0 / 255.0 + 0.5)); }

// Taking the black out of a ramp that does not rise clamps at 0 instead of wrapping.
TEST(BlackRamps, RemovingTheBlackNeverWraps) {
  int32_t rising[16], falling[16];
  for (int i = 0; i < 16; ++i) {
    rising[i] = 1500 + i * 2000;
    falling[i] = i == 0 ? 3000 : 100;
  }
  RemoveRampBlack(rising, 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(rising[i], i == 0 ? 0 : 1500 + i * 2000 - (15 - i) * 100) << i;
  RemoveRampBlack(falling, 16);
  EXPECT_EQ(falling[0], 0);
  EXPECT_EQ(falling[1], 0) << "100 - 14 * 200 clamps";
  EXPECT_EQ(falling[15], 100);
  int32_t big[256];
  for (int j = 0; j < 256; ++j) big[j] = j == 0 ? 25500 : 65535;
  RemoveRampBlack(big, 256);
  EXPECT_EQ(big[1], 65535 - 254 * 100);
  EXPECT_EQ(big[255], 65535);
}

struct MatchCase {
  const char* what;
  int32_t source;
  double p;  // expected position on the destination ramp
};

TEST(BlackRamps, MatchingInksOnTheDestinationRamp) {
  // A destination ramp flat at 0 over its first ten steps, then rising by 128 a step.
  int32_t yd[256];
  for (int j = 0; j < 256; ++j) yd[j] = j < 10 ? 0 : (j - 9) * 128;
  const MatchCase cases[] = {
      {"a flat stretch takes its start", 0, 0.0},
      {"on a step", 128 * 20, 29.0},
      {"between two steps", 128 * 20 + 64, 29.5},
      {"the lightest step", yd[255], 255.0},
      {"lighter than every step: no ink", yd[255] + 1, 255.0},
  };
  for (const MatchCase& c : cases) {
    int32_t ys[16];
    for (int i = 0; i < 16; ++i) ys[i] = c.source;
    uint16_t map[16];
    MatchInkRamps(ys, yd, map);
    EXPECT_EQ(map[7], Word(c.p)) << c.what;
  }
  // A ramp that never reaches the source (all 0) finds nothing: no ink.
  int32_t dark[256] = {}, ys[16];
  for (int i = 0; i < 16; ++i) ys[i] = 5;
  uint16_t map[16];
  MatchInkRamps(ys, dark, map);
  EXPECT_EQ(map[0], 32768);
}

TEST(BlackRamps, BlackInkForALuminance) {
  int32_t ky[256];
  for (int j = 0; j < 256; ++j) ky[j] = 1000 + j * 100;
  struct Case {
    int32_t y;
    uint16_t ink;
  } cases[] = {
      {999, 65535},                          // darker than solid black
      {1000, 65535},                         // solid black
      {1000 + 10 * 100, uint16_t(245 * 257)},  // a step
      {1000 + 10 * 100 + 50, uint16_t((245.0f - 0.5f) * 65535.0f / 255.0f)},
      {1000 + 255 * 100, 0},
      {40000, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(BlackInkForLuminance(c.y, ky), c.ink) << c.y;
}

// An RGB black at or above white has no scale; the scaled values stay inside a u16.
TEST(BlackRamps, RescaleIsGuardedAndClamped) {
  EXPECT_EQ(BlackRescaleFactor(3000, 32768), 1.0);
  EXPECT_EQ(BlackRescaleFactor(3000, 40000), 1.0);
  EXPECT_DOUBLE_EQ(BlackRescaleFactor(3000, 0), 1.0 - 3000 / 32768.0);
  EXPECT_DOUBLE_EQ(BlackRescaleFactor(3000, 16384), (1.0 - 3000 / 32768.0) * 2.0);
  EXPECT_EQ(RescaleTowardWhite(100, 1.5), 0) << "below 0: clamped, not wrapped";
  EXPECT_EQ(RescaleTowardWhite(65535, 2.0), 65535);
  EXPECT_EQ(RescaleTowardWhite(32768, 1e9), 32768);
  EXPECT_EQ(RescaleTowardWhite(0, 0.5), 16384);
  EXPECT_EQ(RescaleTowardWhite(1, 0.5), 16384);  // 16384.5 truncates
}

}  // namespace
