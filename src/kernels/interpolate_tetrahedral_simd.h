#pragma once
// The AVX2 variant of the tetrahedral kernel for three outputs, chosen at run time.

#include <cstdint>

#include "kernels/pipeline_records.h"

// True when the processor runs AVX2 and the variant is built in.
bool HaveTetrahedralAVX2();

// Interpolates whole groups of eight pixels and returns how many it did (the caller finishes
// the rest). Node offsets must fit in 32 bits.
uint32_t InterpolateTetrahedral3x3AVX2(float* samples, uint32_t pixels, uint32_t stride,
                                       const CLUTParameterBlock* block);

// The scalar kernel alone, the reference the variant must match bit for bit.
void InterpolateTetrahedral3Scalar(float* samples, uint32_t pixels, uint32_t stride,
                                   const CLUTParameterBlock* block);
