/*
 * Matches inks by luminance: ramps run from full ink to none, so a position found by linear
 * interpolation turns directly into an ink amount, and two helpers rescale luminances around a
 * fixed white of 32768.
 */
#include "transform/engine/black_ramps.h"

#include <algorithm>
#include <cmath>

void RemoveRampBlack(int32_t* y, uint32_t count) {
  if (count < 2) return;
  const int32_t last = int32_t(count) - 1;
  const int32_t black = y[0];
  if (black == 0) return;
  // For 256 steps and a black of 2550 the quotient is 10, so step 1 loses 2540 and the last step
  // nothing.
  for (int32_t i = 1; i < int32_t(count); ++i) y[i] = std::clamp(y[i] - (last - i) * (black / last), 0, 65535);
  y[0] = 0;
}

void MatchInkRamps(const int32_t ys[16], const int32_t yd[256], uint16_t map[16]) {
  for (uint32_t i = 0; i < 16; ++i) {
    double p = 255.0;
    if (ys[i] <= yd[255]) {
      // The search stays inside the ramp: j + 1 is at most 255.
      uint32_t j = 0;
      while (j < 254 && yd[j + 1] < ys[i]) ++j;
      if (yd[j + 1] >= ys[i])
        p = yd[j + 1] == yd[j] ? double(j) : double(ys[i] - yd[j]) / double(yd[j + 1] - yd[j]) + j;
    }
    p = std::clamp(p, 0.0, 255.0);
    map[i] = static_cast<uint16_t>(std::floor(p * 32768.0 / 255.0 + 0.5));
  }
}

uint16_t BlackInkForLuminance(int32_t y, const int32_t ky[256]) {
  if (y < ky[0]) return 65535;
  if (y >= ky[255]) return 0;
  for (uint32_t j = 0; j < 255; ++j) {
    if (y == ky[j]) return static_cast<uint16_t>((255 - j) * 257);
    if (ky[j] < y && y < ky[j + 1]) {
      // Midway between steps 100 and 101 this gives 154.5 x 257, truncated to 39706.
      const float f = (float(255 - j) - float(y - ky[j]) / float(ky[j + 1] - ky[j])) * 65535.0f / 255.0f;
      return static_cast<uint16_t>(f);
    }
  }
  return 0;  // not reached: ky[0] <= y < ky[255] always brackets y somewhere
}

double BlackRescaleFactor(double kb, double yb) {
  if (!(yb < 32768.0)) return 1.0;
  // With kb 8192 and yb 0 the factor is 0.75, which takes 0 to 8192 and leaves 32768 alone.
  return (1.0 - kb / 32768.0) / (1.0 - yb / 32768.0);
}

uint16_t RescaleTowardWhite(uint16_t v, double factor) {
  const double r = std::trunc(32768.0 - (32768.0 - v) * factor);
  return static_cast<uint16_t>(std::clamp(r, 0.0, 65535.0));
}
