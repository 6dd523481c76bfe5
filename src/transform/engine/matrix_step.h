#pragma once
// The 3x4 matrix step: the matrix in double precision, its fixed-point form (24 fraction
// bits, or 16 for coefficients above 127; offsets with 20) and the float copies of the
// fixed values that the kernels read, so that float evaluation sees the quantised matrix.

#include <cstdint>

#include "transform/engine/engine_step.h"

class ICCStep3by4Matrix : public ICCEngineStep {
 public:
  static constexpr ICCStepKind kStepKind = ICCStepKind::k3by4Matrix;

  ICCStep3by4Matrix(QORGlobals* engine, const double matrix[12], bool unclamped) noexcept;

  // Quantises m and chooses the record kind; every edit of the matrix goes through here.
  void SetMatrix(const double matrix[12]) noexcept;

  bool IsIdentity() const override;
  bool MergeWithNext() override;

  const double* Matrix() const noexcept { return matrix_; }
  const int32_t* FixedCoefficients() const noexcept { return fixed_; }
  int32_t FractionBits() const noexcept { return fractionBits_; }
  const int32_t* FixedOffsets() const noexcept { return fixedOffsets_; }
  const float* FloatCoefficients() const noexcept { return float_; }
  const float* FloatOffsets() const noexcept { return floatOffsets_; }
  bool Unclamped() const noexcept { return unclamped_ != 0; }
  // True when no fixed offset is set and the coefficients have 24 fraction bits.
  bool IsLinear24() const noexcept;

 private:
  double matrix_[12];
  int32_t fixed_[9];
  int32_t fractionBits_;
  int32_t fixedOffsets_[3];
  float float_[9];
  float floatOffsets_[3];
  uint8_t unclamped_;
};

// Output r of the step becomes 1 minus its former value.
void ComplementMatrixOutputRow(ICCStep3by4Matrix& step, uint32_t row) noexcept;
// The step computes its former result from 1 - x on input column: that column's coefficient
// moves into each row's offset and is negated. Columns above 2 are left alone.
void ComplementMatrixInput(ICCStep3by4Matrix& step, uint32_t column) noexcept;
