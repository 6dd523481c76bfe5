#pragma once
// Double-precision arithmetic on 3x4 affine matrices: three rows of three coefficients and an
// offset, m[4 * row + column], the offset in column 3.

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
// The matrix behind record kind 7: the inverse of the companded-XYZ-to-linear-Lab matrix.
void MakeLinearLabToXYZMatrix(double out[12]) noexcept;
// The rows of the companded-XYZ-to-linear-Lab matrix (record kind 6).
void MakeXYZToLinearLabMatrix(double out[12]) noexcept;
// Scales each row of the matrix so that device (1, 1, 1) lands on the white; false, with the
// matrix unchanged, when a row sum is not above 0.1 or a factor lies outside 1 ± tolerance.
bool FitMatrixToWhite(double m[12], double whiteX, double whiteY, double whiteZ, double tolerance) noexcept;

// -1, 0 or 1, for sorting doubles.
int CompareDoubles(double a, double b) noexcept;
