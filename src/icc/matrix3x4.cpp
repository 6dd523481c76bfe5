/*
 * Composes, inverts, quantizes and applies affine 3x4 matrices held as flat arrays of 12 doubles.
 * Products and inverses are built in local storage and copied out last, so an output may also be
 * an input. Inversion and white fitting report failure before they touch the matrix.
 */
#include "icc/matrix3x4.h"

#include <cmath>
#include <cstring>

#include "runtime/qor_exception.h"

double* CopyMatrix3x4(double out[12], const double in[12]) noexcept {
  std::memmove(out, in, 12 * sizeof(double));
  return out;
}

double* ClearMatrix3x4(double m[12]) noexcept {
  for (int i = 0; i < 12; ++i) m[i] = 0.0;
  return m;
}

void ZeroMatrix3x4(double m[12]) noexcept { ClearMatrix3x4(m); }

void ApplyMatrix3x4(const double m[12], double& x, double& y, double& z) noexcept {
  // All three inputs are saved first, because x, y and z are overwritten while still needed.
  const double a = x, b = y, c = z;
  x = m[0] * a + m[1] * b + m[2] * c + m[3];
  y = m[4] * a + m[5] * b + m[6] * c + m[7];
  z = m[8] * a + m[9] * b + m[10] * c + m[11];
}

void ApplyMatrix3x4Vec(const double m[12], double v[3]) noexcept { ApplyMatrix3x4(m, v[0], v[1], v[2]); }

void MultiplyMatrix3x4(double out[12], const double a[12], const double b[12]) noexcept {
  double r[12];
  for (int row = 0; row < 3; ++row) {
    const double* ar = a + 4 * row;
    for (int k = 0; k < 4; ++k) {
      r[4 * row + k] = ar[0] * b[k] + ar[1] * b[4 + k] + ar[2] * b[8 + k];
      // b's implied fourth row is 0, 0, 0, 1, so a's offset enters only in the offset column.
      if (k == 3) r[4 * row + k] += ar[3];
    }
  }
  CopyMatrix3x4(out, r);
}

bool InvertMatrix3x4(double m[12]) noexcept {
  const double a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
  const double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  const double det = a * A + b * B + c * C;
  // The negated test also refuses a NaN determinant.
  if (!(std::fabs(det) > 1e-6)) return false;
  double inv[12];
  inv[0] = A / det;
  inv[1] = -(b * i - c * h) / det;
  inv[2] = (b * f - c * e) / det;
  inv[4] = B / det;
  inv[5] = (a * i - c * g) / det;
  inv[6] = -(a * f - c * d) / det;
  inv[8] = C / det;
  inv[9] = -(a * h - b * g) / det;
  inv[10] = (a * e - b * d) / det;
  for (int r = 0; r < 3; ++r) {
    const double* row = inv + 4 * r;
    // The new offset is minus the inverted 3x3 part times the old offset, which is still intact in
    // m.
    inv[4 * r + 3] = -(row[0] * m[3] + row[1] * m[7] + row[2] * m[11]);
  }
  CopyMatrix3x4(m, inv);
  return true;
}

void InverseMatrixOffset(const double m[12], double out[3]) {
  double inv[12];
  CopyMatrix3x4(inv, m);
  if (!InvertMatrix3x4(inv)) ThrowQORError(QOR_ERR_BPRO);
  for (int r = 0; r < 3; ++r) {
    const double v = -inv[4 * r + 3];
    out[r] = std::fabs(v) < 1e-6 ? 0.0 : v;
  }
}

void Matrix3x3To3x4(double out[12], const double in[9]) noexcept {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out[4 * r + c] = in[3 * c + r];
    out[4 * r + 3] = 0.0;
  }
}

void QuantizeMatrix3x4(double m[12], double scale) noexcept {
  static constexpr int kOrder[4] = {3, 0, 1, 2};
  for (int r = 0; r < 3; ++r) {
    double carry = 0.0;
    for (int k : kOrder) {
      const double v = m[4 * r + k] + carry;
      // With scale 10 and a row of four values 0.26, the offset becomes 0.3 and the coefficients
      // 0.2, 0.3 and 0.2. They add up to 1.0 against the true 1.04, where rounding each alone
      // would give 1.2.
      const double q = std::round(v * scale) / scale;
      m[4 * r + k] = q;
      carry = v - q;
    }
  }
}

void MakeXYZToLinearLabMatrix(double out[12]) noexcept {
  static constexpr double kRows[12] = {0, 1.6, 0, 0,
                                       2.6939655172413794, -2.6939655172413794, 0, 0.5,
                                       0, 1.0775862068965518, -1.0775862068965518, 0.5};
  CopyMatrix3x4(out, kRows);
}

void MakeLinearLabToXYZMatrix(double out[12]) noexcept {
  MakeXYZToLinearLabMatrix(out);
  InvertMatrix3x4(out);
}

int CompareDoubles(double a, double b) noexcept { return a < b ? -1 : (a > b ? 1 : 0); }

bool FitMatrixToWhite(double m[12], double whiteX, double whiteY, double whiteZ, double tolerance) noexcept {
  const double white[3] = {whiteX, whiteY, whiteZ};
  double f[3];
  for (int r = 0; r < 3; ++r) {
    const double s = m[4 * r] + m[4 * r + 1] + m[4 * r + 2];
    if (!(s > 0.1)) return false;
    // A row sum of 0.8, an offset of 0.1 and a white of 0.94 give 0.84 / 0.8 = 1.05.
    f[r] = (white[r] - m[4 * r + 3]) / s;
  }
  // All three factors are tested before a row is scaled, so a failure leaves m as it was.
  for (int r = 0; r < 3; ++r)
    if (!(f[r] >= 1.0 - tolerance && f[r] <= 1.0 + tolerance)) return false;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[4 * r + c] *= f[r];
  return true;
}
