#pragma once
// AVX2 variants of the tetrahedral, trilinear and quadrilinear kernels (x86-64 only). The
// kernel table puts them in the slots of their scalar kernels when the processor runs AVX2;
// each gives its scalar kernel's bits. A variant interpolates whole groups of eight pixels
// and leaves the rest, and every table its shape does not suit, to the scalar kernel.

#include <cstdint>

#include "kernels/pipeline_records.h"

// The shapes each variant takes: three outputs (tetrahedral) or three or four (the others),
// and node offsets that fit in 31 bits.
inline bool TetrahedralAvx2Fits(const CLUTParameterBlock& b) {
  const uint32_t* g = b.gridPoints;
  return b.outputs == 3 && 3ull * g[0] * g[1] * g[2] < (1ull << 31);
}
inline bool TrilinearAvx2Fits(const CLUTParameterBlock& b) {
  const uint32_t m = b.outputs, *g = b.gridPoints;
  return (m == 3 || m == 4) && uint64_t{m} * g[0] * g[1] * g[2] < (1ull << 31);
}
inline bool QuadrilinearAvx2Fits(const CLUTParameterBlock& b) {
  const uint32_t m = b.outputs, *g = b.gridPoints;
  return (m == 3 || m == 4) && uint64_t{m} * g[0] * g[1] * g[2] * g[3] < (1ull << 31);
}

void InterpolateTetrahedral3Avx2(float* samples, uint32_t pixels, uint32_t stride, const CLUTParameterBlock* block);
void InterpolateTrilinear3Avx2(float* samples, uint32_t pixels, uint32_t stride, const CLUTParameterBlock* block);
void InterpolateTrilinear3to4Avx2(float* samples, uint32_t pixels, uint32_t stride, const CLUTParameterBlock* block);
void InterpolateQuadrilinear4Avx2(float* samples, uint32_t pixels, uint32_t stride, const CLUTParameterBlock* block);
