/*
 * Turns sampled points into progress along a chord, and fits a sampled run with an averaged
 * power-law exponent. FitToneCurve only ever clears exact, so the caller sets it to 1 first; the
 * returned gamma stands for the run only if it is still 1.
 */
#include "synthesis/tone_curve_fit.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTolerance = 0.001;
constexpr double kFloor = 0.125;

double SRGBDecoded(double x) { return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4); }

}  // namespace

void ProjectOntoChord(const double (*points)[3], uint32_t n, double* progress) {
  if (n == 0) return;
  const double* p0 = points[0];
  const double d[3] = {points[n - 1][0] - p0[0], points[n - 1][1] - p0[1], points[n - 1][2] - p0[2]};
  // This is the squared length, so the quotient below is a fraction of the chord without a square
  // root.
  const double length = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  for (uint32_t i = 0; i < n; ++i) {
    if (length == 0.0) {
      progress[i] = 0.0;
      continue;
    }
    const double t = ((points[i][0] - p0[0]) * d[0] + (points[i][1] - p0[1]) * d[1] + (points[i][2] - p0[2]) * d[2]) /
                     length;
    progress[i] = std::clamp(t, 0.0, 1.0);
  }
}

double FitToneCurve(const double* y, uint32_t n, uint8_t& exact) {
  // n is unsigned: "n - 1 <= 1" would wrap for an empty run.
  if (n <= 2) {
    exact = 0;
    return 2.2;
  }
  const double last = n - 1;
  bool srgb = true;
  for (uint32_t i = 1; i + 1 < n && srgb; ++i) srgb = std::fabs(y[i] - SRGBDecoded(i / last)) <= kTolerance;
  if (srgb) {
    exact = 0;
    return 2.2;
  }
  double sum = 0.0;
  uint32_t used = 0;
  for (uint32_t i = 1; i + 1 < n; ++i) {
    const double x = i / last;
    // Samples on or below x / 8 are left out, which also keeps log(y) finite.
    if (y[i] > kFloor * x) {
      sum += std::log(y[i]) / std::log(x);
      ++used;
    }
  }
  const double gamma = used == 0 ? 1.0 : sum / used;
  for (uint32_t i = 1; i + 1 < n; ++i) {
    const double x = i / last;
    // Both sides are raised to x / 8, so differences beneath that floor do not count.
    if (std::fabs(std::max(y[i], kFloor * x) - std::max(std::pow(x, gamma), kFloor * x)) > kTolerance) exact = 0;
  }
  return gamma;
}
