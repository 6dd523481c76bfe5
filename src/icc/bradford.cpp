/*
 * Scales cone responses by the ratio of the two whites, then returns to XYZ, so the source white
 * lands on the destination white.
 */
#include "icc/bradford.h"

#include "icc/matrix3x4.h"

namespace {

constexpr double kBradford[12] = {0.8951, 0.2664, -0.1614, 0, -0.7502, 1.7135, 0.0367, 0, 0.0389, -0.0685, 1.0296, 0};

}  // namespace

bool MakeBradfordAdaptation(double out[12], const double source[3], const double destination[3]) noexcept {
  double s[3] = {source[0], source[1], source[2]};
  double d[3] = {destination[0], destination[1], destination[2]};
  ApplyMatrix3x4Vec(kBradford, s);
  ApplyMatrix3x4Vec(kBradford, d);
  // Written as !(x > 0.0) so that NaN fails too; the division below needs a nonzero s[k].
  for (int k = 0; k < 3; ++k)
    if (!(s[k] > 0.0) || !(d[k] > 0.0)) return false;
  double scale[12] = {};
  // 5 * k walks the diagonal of the 3x4 layout: 0, 5, 10.
  for (int k = 0; k < 3; ++k) scale[5 * k] = d[k] / s[k];
  double inverse[12];
  CopyMatrix3x4(inverse, kBradford);
  if (!InvertMatrix3x4(inverse)) return false;
  double t[12];
  MultiplyMatrix3x4(t, scale, kBradford);
  MultiplyMatrix3x4(out, inverse, t);
  return true;
}
