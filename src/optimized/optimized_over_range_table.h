#pragma once
// The over-range RGB to RGB table class: 'fRGB' in and out, inputs -1..6 placed on a 32-node
// grid by a fixed piecewise-linear shaper, nodes of three floats sampled from the exact
// transform, one page per slice of the R axis in a scratch block acquired while loaded.

#include <cstdint>

#include "kernels/kernel_table.h"
#include "kernels/optimized_kernel_blocks.h"
#include "optimized/class_shader_parameters.h"
#include "transform/qor_transform.h"

class QORScratch;

inline constexpr uint32_t kOverRangeNodes = 32;
inline constexpr uint32_t kOverRangePageBytes = kOverRangeNodes * kOverRangeNodes * 12;
inline constexpr uint32_t kOverRangeBlockBytes = kOverRangeNodes * kOverRangePageBytes;

// The grid position in 0..1 of the inputs -1, 0, 1, ..., 6, and a guard entry.
extern const float kOverRangeShaper[9];

// The table of the over-range class: its scratch block, then the block the kernel reads.
struct QOROverRangeTableRecord {
  QORScratch* scratch;
  OverRangeBlock block;
};

// Input value of grid node k (0..31), the same on the three axes.
float OverRangeNodeValue(uint32_t k);
// Creates the scratch block when the record has none and fills it from the sampling
// transform, which is loaded for the build; its reference count is not changed.
void BuildRGBtoRGBOverRangeTable(QOROverRangeTableRecord& record, QORTransform* sampling);

class QOROptimizedRGBtoRGBOverRange : public QORTransform {
 public:
  QOROptimizedRGBtoRGBOverRange(QORGlobals* engine, uint8_t level);
  ~QOROptimizedRGBtoRGBOverRange() override;

  void OnLoad() override;
  void OnUnload() override;
  void ApplyPixelsKernel(const void* source, void* destination, uint32_t count, uint32_t sourcePacking,
                         uint32_t destinationPacking) override;

  QOR_CLASS_SHADER_OPERATIONS(QORShaderClass::RGBtoRGBOverRange, ShaderTablesOfBlock(record_.block))

  QOROverRangeTableRecord& Record() noexcept { return record_; }
  uint8_t Level() const noexcept { return level_; }

 private:
  uint8_t level_;
  QOROverRangeTableRecord record_;
  OptimizedKernelFn kernel_;  // chosen by the level when built
};
