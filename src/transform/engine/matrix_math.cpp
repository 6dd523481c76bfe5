/*
 * Provides the matrix and lightness arithmetic for colour conversion, along with checks on profile
 * colour spaces. A matrix is 12 doubles in row order, three rows of three coefficients and an
 * offset, with an implied last row of 0 0 0 1. The white-point builders combine the multiply and
 * invert helpers, which work in place through temporaries. Inversion reports failure by returning
 * false, and callers that cannot continue turn that into a QOR_ERR_BPRO exception.
 */
#include "transform/engine/matrix_math.h"

#include <cmath>
#include <cstring>

#include "profile/qor_profile.h"
#include "qor/fourcc.h"
#include "runtime/qor_exception.h"

double* CopyMatrix3x4(double out[12], const double in[12]) noexcept {
  // memmove permits source and destination to overlap.
  std::memmove(out, in, 12 * sizeof(double));
  return out;
}

double* ClearMatrix3x4(double m[12]) noexcept {
  for (int i = 0; i < 12; ++i) m[i] = 0.0;
  return m;
}

void ZeroMatrix3x4(double m[12]) noexcept { ClearMatrix3x4(m); }

void ApplyMatrix3x4(const double m[12], double& x, double& y, double& z) noexcept {
  // The inputs are copied first because x, y and z are overwritten one by one while later rows
  // still need the old values.
  const double a = x, b = y, c = z;
  x = m[0] * a + m[1] * b + m[2] * c + m[3];
  y = m[4] * a + m[5] * b + m[6] * c + m[7];
  z = m[8] * a + m[9] * b + m[10] * c + m[11];
}

void ApplyMatrix3x4Vec(const double m[12], double v[3]) noexcept { ApplyMatrix3x4(m, v[0], v[1], v[2]); }

// The product applies b first and then a. It is built in a local array, so out may be the same
// matrix as a or b.
void MultiplyMatrix3x4(double out[12], const double a[12], const double b[12]) noexcept {
  double r[12];
  for (int row = 0; row < 3; ++row) {
    const double* ar = a + 4 * row;
    for (int k = 0; k < 4; ++k) {
      r[4 * row + k] = ar[0] * b[k] + ar[1] * b[4 + k] + ar[2] * b[8 + k];
      // The offset of a joins the last column alone: scale 2 with offset 1, applied after offset
      // 3, gives 2 * 3 + 1 = 7.
      if (k == 3) r[4 * row + k] += ar[3];
    }
  }
  CopyMatrix3x4(out, r);
}

// Divides the cofactors by the determinant. On false, m is left unchanged.
bool InvertMatrix3x4(double m[12]) noexcept {
  const double a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
  const double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  const double det = a * A + b * B + c * C;
  // The negated comparison also rejects a NaN determinant. The threshold is absolute, so a uniform
  // scale of 0.005, with determinant 1.25e-7, counts as singular.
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
    // The inverse offset is minus the inverse coefficients times the old offset, which undoes the
    // shift after the scaling.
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
    // Negating the inverse's offset gives the input shift that equals the matrix offset: scale 2
    // with offset 1 yields 0.5. Tiny results are snapped to 0.
    const double v = -inv[4 * r + 3];
    out[r] = std::fabs(v) < 1e-6 ? 0.0 : v;
  }
}

void Matrix3x3To3x4(double out[12], const double in[9]) noexcept {
  for (int r = 0; r < 3; ++r) {
    // The input is transposed: its consecutive triples become the columns of the result, so in[1]
    // lands in out[4].
    for (int c = 0; c < 3; ++c) out[4 * r + c] = in[3 * c + r];
    out[4 * r + 3] = 0.0;
  }
}

void QuantizeMatrix3x4(double m[12], double scale) noexcept {
  // The offset is rounded first and its error passes into the coefficients. At scale 10, offset
  // 0.04 becomes 0 and a following 0.52 becomes 0.56, stored as 0.6.
  static constexpr int kOrder[4] = {3, 0, 1, 2};
  for (int r = 0; r < 3; ++r) {
    double carry = 0.0;
    for (int k : kOrder) {
      const double v = m[4 * r + k] + carry;
      const double q = std::round(v * scale) / scale;
      m[4 * r + k] = q;
      carry = v - q;
    }
  }
}

namespace {

constexpr double kBradford[12] = {0.8951, 0.2664, -0.1614, 0, -0.7502, 1.7135, 0.0367, 0, 0.0389, -0.0685, 1.0296, 0};

}  // namespace

bool MakeBradfordAdaptation(double out[12], const double source[3], const double destination[3]) noexcept {
  double s[3] = {source[0], source[1], source[2]};
  double d[3] = {destination[0], destination[1], destination[2]};
  ApplyMatrix3x4Vec(kBradford, s);
  ApplyMatrix3x4Vec(kBradford, d);
  for (int k = 0; k < 3; ++k)
    if (!(s[k] > 0.0) || !(d[k] > 0.0)) return false;
  double scale[12] = {};
  // Index 5 * k walks the diagonal: 0, 5 and 10.
  for (int k = 0; k < 3; ++k) scale[5 * k] = d[k] / s[k];
  double inverse[12];
  CopyMatrix3x4(inverse, kBradford);
  if (!InvertMatrix3x4(inverse)) return false;
  double t[12];
  MultiplyMatrix3x4(t, scale, kBradford);
  // Read from the right: go to the Bradford cone responses, scale them from source to destination
  // white, and come back.
  MultiplyMatrix3x4(out, inverse, t);
  return true;
}

void ProfileMediaWhite(QORProfile* profile, int32_t out[3]) {
  // Profiles without a readable media white fall back to the header illuminant.
  if (profile->ReadXYZTag(FourCC("wtpt"), out)) return;
  for (int k = 0; k < 3; ++k) out[k] = profile->Header().illuminant[k];
}

void BuildMediaWhiteAdaptation(const int32_t white[3], QORProfile* profile, double out[12]) {
  int32_t media[3];
  ProfileMediaWhite(profile, media);
  // Checked before the division below, and for the Bradford path as well.
  for (int k = 0; k < 3; ++k)
    if (white[k] <= 0 || media[k] <= 0) ThrowQORError(QOR_ERR_BPRO);
  double diagonal[12] = {};
  for (int k = 0; k < 3; ++k) diagonal[5 * k] = static_cast<double>(media[k]) / white[k];

  const uint32_t chad = FourCC("chad");
  // 44 bytes are the 8-byte tag header plus nine 4-byte numbers.
  if (profile->TagOffset(chad) != 0 && profile->TagSize(chad) == 44 && profile->TagType(chad) == FourCC("sf32")) {
    uint8_t bytes[36];
    profile->ReadData(profile->TagOffset(chad) + 8, 36, bytes);
    double k[12] = {};
    for (int i = 0; i < 9; ++i) {
      const uint32_t u = uint32_t(bytes[4 * i]) << 24 | uint32_t(bytes[4 * i + 1]) << 16 |
                         uint32_t(bytes[4 * i + 2]) << 8 | bytes[4 * i + 3];
      // Big-endian signed 16.16 values: bytes 00 01 00 00 give 1.0 and FF FF 00 00 give -1.0.
      // Element 4 goes to index 5, skipping the offset column.
      k[4 * (i / 3) + i % 3] = static_cast<int32_t>(u) / 65536.0;
    }
    if (!InvertMatrix3x4(k)) ThrowQORError(QOR_ERR_BPRO);
    // The white scaling is applied first, then the inverse of the profile's own adaptation.
    MultiplyMatrix3x4(out, k, diagonal);
    return;
  }
  if (ProfileMajorVersion(profile->Header()) != 2) {
    CopyMatrix3x4(out, diagonal);
    return;
  }
  const double w[3] = {white[0] / 65536.0, white[1] / 65536.0, white[2] / 65536.0};
  const double m[3] = {media[0] / 65536.0, media[1] / 65536.0, media[2] / 65536.0};
  if (!MakeBradfordAdaptation(out, w, m)) ThrowQORError(QOR_ERR_BPRO);
}

// Equal X, Y and Z cancel in the second and third rows, leaving the offset 0.5 for neutrals.
void MakeXYZToLinearLabMatrix(double out[12]) noexcept {
  static constexpr double kRows[12] = {0, 1.6, 0, 0,
                                       2.6939655172413794, -2.6939655172413794, 0, 0.5,
                                       0, 1.0775862068965518, -1.0775862068965518, 0.5};
  CopyMatrix3x4(out, kRows);
}

void MakeLinearLabToXYZMatrix(double out[12]) noexcept {
  MakeXYZToLinearLabMatrix(out);
  // The result can be ignored because this constant matrix has a determinant of about 4.64.
  InvertMatrix3x4(out);
}

double LStarToY(double L) noexcept {
  // Negative values mirror the positive curve.
  if (L < 0) return -LStarToY(-L);
  // Both pieces meet at L = 8, where each gives about 0.008856.
  if (L <= 8) return L * 0.0011070564598794539;
  const double t = (L + 16) / 116;
  return t * t * t;
}

double YToLStar(double Y) noexcept {
  if (Y < 0) return -YToLStar(-Y);
  if (Y < 0.008856451679035631) return Y * 903.2962962962963;
  return 116 * std::pow(Y, 0.3333333333333333) - 16;
}

// Counted spaces read their first character as a hexadecimal digit, so '5CLR' gives 5 and 'ACLR'
// gives 10.
uint32_t ColorSpaceChannels(uint32_t space) {
  switch (space) {
    case FourCC("GRAY"): return 1;
    case FourCC("RGB "):
    case FourCC("Lab "):
    case FourCC("XYZ "):
    case FourCC("YCbr"):
    case FourCC("3CLR"): return 3;
    case FourCC("CMYK"):
    case FourCC("4CLR"): return 4;
    case FourCC("2CLR"): return 2;
    default: break;
  }
  if ((space & 0x00FFFFFFu) == (FourCC("2CLR") & 0x00FFFFFFu)) {
    const uint32_t lead = space >> 24;
    if (lead >= '5' && lead <= '9') return lead - '0';
    if (lead >= 'A' && lead <= 'F') return lead - 'A' + 10;
  }
  ThrowQORError(QOR_ERR_BPRO);
}

// With connectionSpaceOnly false this accepts the same spaces that ColorSpaceChannels can count;
// keep the two in step, or an accepted space would throw there.
bool IsValidProfileSpace(uint32_t space, bool connectionSpaceOnly) noexcept {
  if (space == FourCC("Lab ") || space == FourCC("XYZ ")) return true;
  if (connectionSpaceOnly) return false;
  if (space == FourCC("GRAY") || space == FourCC("RGB ") || space == FourCC("CMYK") || space == FourCC("YCbr"))
    return true;
  if ((space & 0x00FFFFFFu) == (FourCC("2CLR") & 0x00FFFFFFu)) {
    const uint32_t lead = space >> 24;
    return (lead >= '2' && lead <= '9') || (lead >= 'A' && lead <= 'F');
  }
  return false;
}

// A NaN on either side compares as equal.
int CompareDoubles(double a, double b) noexcept { return a < b ? -1 : (a > b ? 1 : 0); }
