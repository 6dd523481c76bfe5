#pragma once
// The over-range RGB to RGB table class: 'fRGB' in and out, inputs -1..6 placed on a 32-node
// grid by a fixed piecewise-linear shaper, nodes of three floats sampled from the exact
// transform, one page per slice of the R axis, on the common paged-table lifecycle.

#include <cstdint>

#include "kernels/optimized_kernel_blocks.h"
#include "optimized/class_shader_parameters.h"
#include "optimized/optimized_paged_table.h"
#include "optimized/optimized_table_classes.h"

inline constexpr uint32_t kOverRangeNodes = 32;
inline constexpr uint32_t kOverRangePageBytes = PageBytes(kOverRangeNodes, 3, 12);
inline constexpr uint32_t kOverRangeBlockBytes = kOverRangeNodes * kOverRangePageBytes;

// The grid position in 0..1 of the inputs -1, 0, 1, ..., 6, and a guard entry.
extern const float kOverRangeShaper[9];

using OverRangeRecord = PagedTableRecord<OverRangeBlock>;

// Input value of grid node k (0..31), the same on the three axes.
float OverRangeNodeValue(uint32_t k);
// Creates the scratch block when the record has none, stores the shaper and fills the pages
// from the sampling transform, which is loaded for the build; its references are not changed.
void BuildRGBtoRGBOverRangeTable(OverRangeRecord& record, QORTransform* sampling);

namespace table_classes {
// clang-format off
using RGBtoRGBOverRangeTraits = TableClassTraits<OverRangeRecord, kRGB, kRGB, kExact, kOverRangeNodes, kOverRangePageBytes, 0,
                                                 &T::RGBtoRGBOverRangeKernel, &T::RGBtoRGBOverRangeTetraKernel,
                                                 &BuildRGBtoRGBOverRangeTable>;
// clang-format on
}  // namespace table_classes

class QOROptimizedRGBtoRGBOverRange : public QOROptimizedPagedTable<table_classes::RGBtoRGBOverRangeTraits> {
 public:
  QOROptimizedRGBtoRGBOverRange(QORGlobals* engine, uint8_t level);

  QOR_CLASS_SHADER_OPERATIONS(QORShaderClass::RGBtoRGBOverRange, ShaderTablesOfBlock(TableRecord().block))
};
