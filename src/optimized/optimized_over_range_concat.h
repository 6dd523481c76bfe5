#pragma once
// The holder a concatenation of two RGB to RGB parts builds when only its first part is
// over-range: 'fRGB' in, 'prgb' out. Out-of-range pixels go through the exact concatenation
// of the parts' optimized forms, in-range ones in runs of at most 256 through the optimized
// replacement of that concatenation. Each use of the holder is a use of both.

#include <cstdint>

#include "kernels/kernel_table.h"
#include "optimized/optimized_over_range_held.h"
#include "transform/qor_transform.h"

class QOROptimizedRGBtoRGBOverRangeConcat : public QORTransform {
 public:
  explicit QOROptimizedRGBtoRGBOverRangeConcat(QORGlobals* engine);
  ~QOROptimizedRGBtoRGBOverRangeConcat() override;

  // Optimizes both parts, joins them and optimizes the join; loads what it keeps.
  void HoldTransforms(QORTransform* first, QORTransform* second, uint8_t level);

  void DropReferences() override;
  void OnLoad() override;
  void OnUnload() override;
  void ApplyPixelsKernel(const void* source, void* destination, uint32_t count, uint32_t sourcePacking,
                         uint32_t destinationPacking) override;
  // The shader is the fast transform's.
  void ShaderFunctionName(uint32_t language, uint32_t serial, char* name, uint32_t capacity, uint8_t option1,
                          uint8_t option2) override;
  uint32_t ShaderFamily(uint32_t language) override;
  void ShaderSource(uint32_t language, const char* name, QORString** outText, uint32_t* outCount) override;
  uint32_t ShaderParameterCount(uint32_t language) override;
  uint32_t ShaderParameterSize(uint32_t language, uint32_t index) override;
  void ShaderParameterData(uint32_t language, const char* name, uint32_t index,
                           QORShaderParameterDesc* desc) override;

  QORTransform* Exact() const noexcept { return exact_.Get(); }
  QORTransform* Fast() const noexcept { return fast_.Get(); }

 private:
  QORHeldTransform exact_;
  QORHeldTransform fast_;
  ConvertPairFn toRGB8_;  // slot 140
};
