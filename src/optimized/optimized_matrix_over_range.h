#pragma once
// The over-range RGB to RGB class built from a float decomposition: 'fRGB' in and out. The
// record serves only its shader; pixels in 0..1 go through a held level-1 8-bit table
// transform, the others through the held exact transform. Both are loaded while held.

#include <cstdint>

#include "kernels/kernel_table.h"
#include "optimized/class_shader_parameters.h"
#include "optimized/optimized_over_range_held.h"
#include "transform/qor_transform.h"

class QOROptimizedMatrixRGBtoRGBOverRange : public QORTransform {
 public:
  QOROptimizedMatrixRGBtoRGBOverRange(QORGlobals* engine, const QORFloatCurvesMatrixCurvesBlock& record);
  ~QOROptimizedMatrixRGBtoRGBOverRange() override;

  // Takes a reference on the exact transform, builds the in-range transform, loads both.
  void HoldTransforms(QORTransform* exact);

  void DropReferences() override;
  void ApplyPixelsKernel(const void* source, void* destination, uint32_t count, uint32_t sourcePacking,
                         uint32_t destinationPacking) override;

  QOR_CLASS_SHADER_OPERATIONS(QORShaderClass::MatrixRGBtoRGBOverRange, ShaderTablesOfRecord(record_))

  const QORFloatCurvesMatrixCurvesBlock& Block() const noexcept { return record_; }
  QORTransform* Exact() const noexcept { return exact_.Get(); }
  QORTransform* InRange() const noexcept { return inRange_.Get(); }

 private:
  QORFloatCurvesMatrixCurvesBlock record_;
  QORHeldTransform exact_;
  QORHeldTransform inRange_;
  ConvertPairFn toRGB8_;     // slot 140
  ConvertPairFn fromRGB8_;   // slot 142
};
