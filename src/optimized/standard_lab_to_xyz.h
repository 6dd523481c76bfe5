#pragma once
// Lab to XYZ by the CIE formula alone: a Lab to XYZ transform into the built-in flat XYZ
// profile that agrees with the formula needs no table.

#include <cstdint>

#include "kernels/kernel_table.h"
#include "optimized/class_shader_parameters.h"
#include "transform/qor_transform.h"

class QORStandardLabToXYZ : public QORTransform {
 public:
  explicit QORStandardLabToXYZ(QORGlobals* engine);
  QOR_CLASS_SHADER_OPERATIONS(QORShaderClass::StandardLabToXYZ, QORShaderTables{})
  void ApplyPixelsKernel(const void* source, void* destination, uint32_t count, uint32_t sourcePacking,
                         uint32_t destinationPacking) override;

 private:
  OptimizedKernelFn kernel_;  // slot 164, which reads no table
};

// Largest X, Y or Z difference that still counts as the formula, in 'PXYZ' words.
inline constexpr uint32_t kStandardLabToXYZTolerance = 10;
