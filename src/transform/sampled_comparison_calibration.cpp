/*
 * Converts RGB calibrations between chromaticities and XYZ columns and compares two of them within
 * tolerances. RGBColorimetryFromMatrix checks its own result by converting back with
 * RGBMatrixFromChromaticities and comparing through SameRGBColorimetry.
 */
#include "transform/sampled_comparison_calibration.h"

#include <cmath>

bool RGBMatrixFromChromaticities(const SimpleRGBParams& s, CalRGBParams& c) noexcept {
  const double xr = s.redX, yr = s.redY, xg = s.greenX, yg = s.greenY, xb = s.blueX, yb = s.blueY;
  const double xw = s.whiteX, yw = s.whiteY;
  // The common denominator of Cramer's rule. It vanishes when the primaries lie on one line or the
  // white y is 0, so it is tested before the divisions.
  const double d = ((xg - xb) * yr - (xr - xb) * yg + (xr - xg) * yb) * yw;
  if (yr < 1e-6 || yg < 1e-6 || yb < 1e-6 || std::fabs(d) < 1e-6) return false;
  // The luminances that make the primaries add up to the white. For the sRGB primaries and D65,
  // red comes to about 0.2126.
  const double lr = ((xg - xb) * yw - (xw - xb) * yg + (xw - xg) * yb) * yr / d;
  const double lg = -((xr - xb) * yw - (xw - xb) * yr + (xw - xr) * yb) * yg / d;
  const double lb = ((xr - xg) * yw - (xw - xg) * yr + (xw - xr) * yg) * yb / d;
  auto primary = [](double out[3], double x, double y, double luminance) {
    out[0] = luminance * x / y;
    out[1] = luminance;
    out[2] = luminance * (1.0 - x - y) / y;
  };
  primary(c.red, xr, yr, lr);
  primary(c.green, xg, yg, lg);
  primary(c.blue, xb, yb, lb);
  for (int i = 0; i < 3; ++i) {
    c.gamma[i] = s.gamma;
    c.white[i] = c.red[i] + c.green[i] + c.blue[i];
    c.black[i] = 0.0;
  }
  return true;
}

bool SameRGBColorimetry(const CalRGBParams& a, const CalRGBParams& b) noexcept {
  // The negated test makes a NaN count as different.
  auto near = [](const double x[3], const double y[3], double tolerance) {
    for (int i = 0; i < 3; ++i)
      if (!(std::fabs(x[i] - y[i]) < tolerance)) return false;
    return true;
  };
  return near(a.gamma, b.gamma, 0.005) && near(a.red, b.red, 0.001) && near(a.green, b.green, 0.001) &&
         near(a.blue, b.blue, 0.001) && near(a.white, b.white, 0.001) && near(a.black, b.black, 0.001);
}

bool RGBColorimetryFromMatrix(const CalRGBParams& c, SimpleRGBParams& s, uint8_t& same) noexcept {
  auto chromaticity = [](const double v[3], double& x, double& y) {
    double sum = v[0] + v[1] + v[2];
    if (sum == 0.0) sum = 1.0;
    // y is clamped first because the upper bound of x depends on it. Its floor of 0.0001 also
    // keeps the primaries above the 1e-6 limit of the rebuild.
    y = std::fmin(std::fmax(v[1] / sum, 0.0001), 1.0);
    x = std::fmin(std::fmax(v[0] / sum, 0.0), 1.0 - y);
  };
  // Only green's gamma is kept, so clearly unequal gammas show up as same = 0.
  s.gamma = c.gamma[1];
  chromaticity(c.white, s.whiteX, s.whiteY);
  chromaticity(c.red, s.redX, s.redY);
  chromaticity(c.green, s.greenX, s.greenY);
  chromaticity(c.blue, s.blueX, s.blueY);
  CalRGBParams rebuilt{};
  // On failure s is already filled, but same is left unwritten.
  if (!RGBMatrixFromChromaticities(s, rebuilt)) return false;
  same = SameRGBColorimetry(c, rebuilt) ? 1 : 0;
  return true;
}
