#pragma once
// Double-precision arithmetic on 3x4 affine matrices (three rows of three coefficients and
// an offset), white-point adaptation, CIE L* conversions and colour-space helpers shared by
// the engine's step makers and the profile synthesis code.

#include <cstdint>

class QORProfile;

double* CopyMatrix3x4(double out[12], const double in[12]) noexcept;
double* ClearMatrix3x4(double m[12]) noexcept;
void ZeroMatrix3x4(double m[12]) noexcept;
void ApplyMatrix3x4(const double m[12], double& x, double& y, double& z) noexcept;
void ApplyMatrix3x4Vec(const double m[12], double v[3]) noexcept;
// out = a·b: b applied first, then a. out may alias a or b.
void MultiplyMatrix3x4(double out[12], const double a[12], const double b[12]) noexcept;
// In place; false (m unchanged) when |det| of the 3x3 part is at most 1e-6.
bool InvertMatrix3x4(double m[12]) noexcept;
// The negated offset column of the inverse of m (components below 1e-6 in magnitude are 0);
// 'bPro' when m is singular.
void InverseMatrixOffset(const double m[12], double out[3]);
// in holds three column vectors (in[0..2] is column 0); offsets 0.
void Matrix3x3To3x4(double out[12], const double in[9]) noexcept;
// Rounds to multiples of 1/scale, carrying each row's remainder from the offset on through
// the three coefficients.
void QuantizeMatrix3x4(double m[12], double scale) noexcept;
// Bradford adaptation from the source white to the destination white (XYZ); false when a
// cone response of either white is not positive.
bool MakeBradfordAdaptation(double out[12], const double source[3], const double destination[3]) noexcept;
// From connection-space values relative to white (s15Fixed16) to values relative to the
// profile's media white: through the profile's 'chad' when it has one, a plain scaling for
// version 4 and later, Bradford for version 2. 'bPro' for non-positive whites or singular
// matrices.
void BuildMediaWhiteAdaptation(const int32_t white[3], QORProfile* profile, double out[12]);
// The matrix behind record kind 7: the inverse of the companded-XYZ-to-linear-Lab matrix.
void MakeLinearLabToXYZMatrix(double out[12]) noexcept;
// The rows of the companded-XYZ-to-linear-Lab matrix (record kind 6).
void MakeXYZToLinearLabMatrix(double out[12]) noexcept;

// L* on 0..100, Y on 0..1; both odd functions.
double LStarToY(double L) noexcept;
double YToLStar(double Y) noexcept;

// Channels of an ICC colour space; 'bPro' for an unknown one.
uint32_t ColorSpaceChannels(uint32_t space);
bool IsValidProfileSpace(uint32_t space, bool connectionSpaceOnly) noexcept;
// -1, 0 or 1, for sorting doubles.
int CompareDoubles(double a, double b) noexcept;
// The media white the engine adapts to: 'wtpt' when present, else the header illuminant.
void ProfileMediaWhite(QORProfile* profile, int32_t out[3]);
