/*
 * Converts between L* and Y with a straight segment near black and a cube law above it, mirroring
 * negative input.
 */
#include "icc/lstar.h"

#include <cmath>

double LStarToY(double L) noexcept {
  if (L < 0) return -LStarToY(-L);
  if (L <= 8) return L * 0.0011070564598794539;
  const double t = (L + 16) / 116;
  return t * t * t;
}

double YToLStar(double Y) noexcept {
  if (Y < 0) return -YToLStar(-Y);
  if (Y < 0.008856451679035631) return Y * 903.2962962962963;
  return 116 * std::pow(Y, 0.3333333333333333) - 16;
}
