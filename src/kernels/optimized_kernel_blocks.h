#pragma once
// Table blocks of the optimized-transform kernels (slots 147..175), as the optimized classes
// fill them. A kernel only reads its block. Slab k holds every node whose first input sits on
// node k, the last input varying fastest; slabs may live in separate pages, so the kernels
// reach them through one pointer per node of the first axis.

#include <cstddef>
#include <cstdint>

// Three (or four) 256-entry input curves, 0..32768 along the axis, then g slab pointers.
template <uint32_t kInputs, uint32_t kNodes>
struct CurvesSlabsBlock {
  uint16_t curves[kInputs][256];
  const uint8_t* slabs[kNodes];
};

// Slab pointers only.
template <uint32_t kNodes>
struct SlabsBlock {
  const uint8_t* slabs[kNodes];
};

// 25 slabs of the Lab grid, then one 8-bit output curve per output channel.
struct SlabsOutputCurvesBlock {
  const uint8_t* slabs[25];
  uint8_t outputCurves[3][256];
};

// Slot 147: XYZ to RGB, 13 fraction bits, rows R, G, B over X, Y, Z.
struct MatrixCurvesKernelBlock {
  int16_t matrix[3][3];
  uint8_t outputTables[3][4097];
};

// Slot 148: RGB to XYZ, curves with 16384 as 1.0, 14 fraction bits.
struct CurvesMatrixKernelBlock {
  uint16_t inputCurves[3][256];
  int16_t matrix[3][3];
};

// Slot 149: as slot 148, then 8-bit output tables (the 16-bit ones that follow are not read).
struct CurvesMatrixCurvesKernelBlock {
  uint16_t inputCurves[3][256];
  int16_t matrix[3][3];
  uint8_t outputTables[3][4097];
};

// Slots 158 and 160: the shaper S[0..8], then 32 slabs of 32 x 32 nodes of three floats.
struct OverRangeBlock {
  float shaper[9];
  uint32_t unused;
  const uint8_t* slabs[32];
};

using RGBtoRGBBlock = CurvesSlabsBlock<3, 16>;   // 157, 159 (8-bit table)
using RGBtoGrayBlock = CurvesSlabsBlock<3, 16>;  // 161
using RGBtoLabBlock = CurvesSlabsBlock<3, 25>;   // 154, 155, 156
using CMYKtoLabBlock = CurvesSlabsBlock<4, 9>;   // 165, 166, 167
using LabGridBlock = SlabsBlock<25>;             // 162, 163, 170, 172
using CMYKtoRGBBlock = SlabsBlock<9>;            // 168, 169
using CMYKGridBlock = SlabsBlock<16>;            // 171, 175
using LabGamutBlock = SlabsBlock<33>;            // 173
using RGBGamutBlock = SlabsBlock<32>;            // 174

static_assert(offsetof(RGBtoLabBlock, slabs) == 1536);
static_assert(offsetof(CMYKtoLabBlock, slabs) == 2048);
static_assert(offsetof(SlabsOutputCurvesBlock, outputCurves) == 200);
static_assert(offsetof(MatrixCurvesKernelBlock, outputTables) == 18);
static_assert(offsetof(CurvesMatrixKernelBlock, matrix) == 1536);
static_assert(offsetof(CurvesMatrixCurvesKernelBlock, outputTables) == 1554);
static_assert(offsetof(OverRangeBlock, slabs) == 40);
