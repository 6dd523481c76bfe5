#pragma once
// The record of a paged-table class: its scratch block (two for RGB to RGB: the 8-bit table's,
// then the 16-bit table's), then the table block the kernel receives. Page k of a block holds
// the slice of the grid on node k of the first input; its pointer is valid only while the
// object is loaded.

#include <cstdint>

#include "kernels/optimized_kernel_blocks.h"

class QORScratch;

template <class BlockT, uint32_t kBlockCount = 1>
struct PagedTableRecord {
  using Block = BlockT;
  static constexpr uint32_t kBlocks = kBlockCount;
  QORScratch* scratch[kBlockCount] = {};
  BlockT block{};
};

// RGB to RGB: the kernel's block (curves, 8-bit slabs), then the pages of the 16-bit table.
struct RGBtoRGBTableBlock {
  RGBtoRGBBlock kernel;
  const uint8_t* slabs16[16];
};
static_assert(offsetof(RGBtoRGBTableBlock, kernel) == 0);

using CMYKtoCMYKRecord = PagedTableRecord<CMYKGridBlock>;
using CMYKtoLabRecord = PagedTableRecord<CMYKtoLabBlock>;
using CMYKtoRGBRecord = PagedTableRecord<CMYKtoRGBBlock>;
using LabGridRecord = PagedTableRecord<LabGridBlock>;           // Lab to Lab or XYZ, Lab or RGB to CMYK
using LabToRGBRecord = PagedTableRecord<SlabsOutputCurvesBlock>;  // Lab or XYZ to RGB
using RGBtoGrayRecord = PagedTableRecord<RGBtoGrayBlock>;
using RGBtoLabRecord = PagedTableRecord<RGBtoLabBlock>;          // RGB to Lab or XYZ
using RGBtoRGBRecord = PagedTableRecord<RGBtoRGBTableBlock, 2>;
