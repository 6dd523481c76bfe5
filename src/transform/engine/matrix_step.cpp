/*
 * Quantises an affine 3x4 matrix to fixed point and picks the narrowest record kind that describes
 * the result. SetMatrix does all of this in one pass: it keeps the doubles, derives the integers,
 * derives the floats from the integers, then fills the step record. The two complement functions
 * edit a copy of the doubles and hand it back to SetMatrix, so repeated edits do not pile up
 * rounding and the record always matches the matrix.
 */
#include "transform/engine/matrix_step.h"

#include <cmath>
#include <cstring>

#include "icc/matrix3x4.h"

namespace {

constexpr double kInt32Min = -2147483648.0;
constexpr double kInt32Max = 2147483647.0;

// Converting a double outside the int32 range is undefined, so values are clamped first. NaN needs
// its own test because both range comparisons are false for it.
double ClampToInt32Range(double v) noexcept {
  if (std::isnan(v)) return 0.0;  // a degenerate product must not reach an integer conversion
  return v < kInt32Min ? kInt32Min : (v > kInt32Max ? kInt32Max : v);
}

// Rounded half away from zero, kept within the i32 range.
int32_t RoundToInt32(double v) noexcept { return static_cast<int32_t>(ClampToInt32Range(std::round(v))); }

// These are the exact integers SetMatrix yields, carry included: 1.6 · 2^24 rounds to 26843546,
// and offset 0.5 · 2^20 is 524288. A change to the rounding there would stop these from matching.
constexpr int32_t kLinearLabFixed[9] = {0, 26843546, 0, 45197241, -45197241, 0, 0, 18078897, -18078897};
constexpr int32_t kLinearLabOffsets[3] = {0, 524288, 524288};
constexpr int32_t kLinearLabInverseFixed[9] = {10485760, 6227703, 0, 10485760, 0, 0, 10485760, 0, -15569256};
constexpr int32_t kLinearLabInverseOffsets[3] = {-194616, 0, 486539};

}  // namespace

ICCStep3by4Matrix::ICCStep3by4Matrix(QORGlobals* engine, const double matrix[12], bool unclamped) noexcept
    : ICCEngineStep(engine, ICCStepKind::k3by4Matrix), unclamped_(unclamped ? 1 : 0) {
  SetMatrix(matrix);
}

void ICCStep3by4Matrix::SetMatrix(const double m[12]) noexcept {
  CopyMatrix3x4(matrix_, m);
  double largest = 0.0;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) largest = std::fmax(largest, std::fabs(m[4 * r + c]));
  // At 24 fraction bits 127 still fits in an int32, but 128 · 2^24 is already 2^31. Offsets take
  // no part in this choice.
  fractionBits_ = largest > 127.0 ? 16 : 24;
  const double scale = std::ldexp(1.0, fractionBits_);

  for (int r = 0; r < 3; ++r) {
    // Each row passes its rounding error on to its next coefficient, which keeps the row sum close
    // to the exact one. With 45197241.38 and -45197241.38 the first leaves 0.38, and the second
    // becomes exactly -45197241.
    double carry = 0.0;
    for (int c = 0; c < 3; ++c) {
      const double v = ClampToInt32Range(scale * m[4 * r + c]);
      int32_t& fixed = fixed_[3 * r + c];
      // A coefficient that rounds to zero stays exactly zero even when a carry is pending, since
      // the record choice below depends on the zero pattern. Its small value moves into the carry
      // instead.
      if (std::round(v) == 0.0) {
        fixed = 0;
        carry += v;
      } else {
        fixed = RoundToInt32(v + carry);
        carry = (v + carry) - fixed;
      }
    }
    fixedOffsets_[r] = RoundToInt32(ClampToInt32Range(std::ldexp(m[4 * r + 3], 20)));
  }
  for (int i = 0; i < 9; ++i) float_[i] = static_cast<float>(fixed_[i] / scale);
  for (int r = 0; r < 3; ++r) floatOffsets_[r] = static_cast<float>(std::ldexp(double(fixedOffsets_[r]), -20));

  StepRecord& record = MutableRecord();
  std::memset(&record, 0, sizeof record);
  record.kind = unclamped_ ? kStepMatrixOffset : kStepMatrixOffsetClamp;
  StepMatrixBlock& full = record.matrix;
  std::memcpy(full.coefficients, fixed_, sizeof fixed_);
  full.fractionBits = fractionBits_;
  std::memcpy(full.offsets, fixedOffsets_, sizeof fixedOffsets_);
  std::memcpy(full.fcoefficients, float_, sizeof float_);
  std::memcpy(full.foffsets, floatOffsets_, sizeof floatOffsets_);
  // The general matrix form is complete at this point. The narrower kinds are chosen just for
  // clamped steps with 24 fraction bits.
  if (unclamped_ || fractionBits_ != 24) return;

  const bool offsetsZero = fixedOffsets_[0] == 0 && fixedOffsets_[1] == 0 && fixedOffsets_[2] == 0;
  if (!offsetsZero) {
    if (std::memcmp(fixed_, kLinearLabFixed, sizeof fixed_) == 0 &&
        std::memcmp(fixedOffsets_, kLinearLabOffsets, sizeof fixedOffsets_) == 0)
      record.kind = kStepXYZToLinearLab;
    else if (std::memcmp(fixed_, kLinearLabInverseFixed, sizeof fixed_) == 0 &&
             std::memcmp(fixedOffsets_, kLinearLabInverseOffsets, sizeof fixedOffsets_) == 0)
      record.kind = kStepLinearLabToXYZ;
    return;
  }
  auto zero = [&](int r, int c) { return fixed_[3 * r + c] == 0; };
  // A matrix may fit several patterns, for instance when only its first coefficient is set; the
  // diagonal form is tested first and wins. An all-zero matrix is diagonal too.
  const bool diagonal = zero(0, 1) && zero(0, 2) && zero(1, 0) && zero(1, 2) && zero(2, 0) && zero(2, 1);
  const bool firstColumn = zero(0, 1) && zero(0, 2) && zero(1, 1) && zero(1, 2) && zero(2, 1) && zero(2, 2);
  const bool firstRow = zero(1, 0) && zero(1, 1) && zero(1, 2) && zero(2, 0) && zero(2, 1) && zero(2, 2);
  auto vector = [&](uint32_t kind, int i0, int i1, int i2) {
    record.kind = kind;
    const int idx[3] = {i0, i1, i2};
    for (int k = 0; k < 3; ++k) {
      record.vector3.values[k] = fixed_[idx[k]];
      record.vector3.fvalues[k] = float_[idx[k]];
    }
  };
  if (diagonal) {
    vector(kStepScaleClamp, 0, 4, 8);
  } else if (firstColumn) {
    vector(kStepOneToThree, 0, 3, 6);
  } else if (firstRow) {
    vector(kStepWeightedSum, 0, 1, 2);
  } else {
    record.kind = kStepMatrixClamp;
    std::memcpy(record.matrix3x3.coefficients, fixed_, sizeof fixed_);
    std::memcpy(record.matrix3x3.fcoefficients, float_, sizeof float_);
  }
}

bool ICCStep3by4Matrix::IsLinear24() const noexcept {
  return fractionBits_ == 24 && fixedOffsets_[0] == 0 && fixedOffsets_[1] == 0 && fixedOffsets_[2] == 0;
}

// Judged on the quantised values, so a deviation lost in rounding, such as an off-diagonal 1e-9
// (about 0.017 of a unit), still counts as identity.
bool ICCStep3by4Matrix::IsIdentity() const {
  if (!IsLinear24()) return false;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      if (fixed_[3 * r + c] != (r == c ? (1 << 24) : 0)) return false;
  return true;
}

void ComplementMatrixOutputRow(ICCStep3by4Matrix& step, uint32_t row) noexcept {
  if (row > 2) return;
  double m[12];
  CopyMatrix3x4(m, step.Matrix());
  for (int c = 0; c < 3; ++c) m[4 * row + c] = -m[4 * row + c];
  // 1 - (a·x + o) is -a·x + (1 - o): a row with coefficient 2 and offset 0.25 becomes -2 and 0.75.
  m[4 * row + 3] = 1.0 - m[4 * row + 3];
  step.SetMatrix(m);
}

void ComplementMatrixInput(ICCStep3by4Matrix& step, uint32_t column) noexcept {
  if (column > 2) return;
  double m[12];
  CopyMatrix3x4(m, step.Matrix());
  for (int r = 0; r < 3; ++r) {
    // The offset must take the coefficient before its sign changes. Coefficient 0.5 with offset
    // 0.1 becomes -0.5 with 0.6, and input 0.2 gives 0.5, as 0.8 did before.
    m[4 * r + 3] += m[4 * r + column];
    m[4 * r + column] = -m[4 * r + column];
  }
  step.SetMatrix(m);
}
