#pragma once
// AVX2 variants of the tetrahedral and quadrilinear kernels, chosen at run time by the
// kernels themselves; each must match its scalar kernel bit for bit.

#include <cstdint>

#include "kernels/pipeline_records.h"

// True when the processor runs AVX2 and the variants are built in.
bool HaveInterpolationAVX2();

// Each interpolates whole groups of eight pixels and returns how many it did (the caller
// finishes the rest). Node offsets must fit in 32 bits. The tetrahedral variant handles three
// outputs; the trilinear and quadrilinear ones three or four (others: return 0).
uint32_t InterpolateTetrahedral3x3AVX2(float* samples, uint32_t pixels, uint32_t stride,
                                       const CLUTParameterBlock* block);
uint32_t InterpolateTrilinear3AVX2(float* samples, uint32_t pixels, uint32_t stride,
                                   const CLUTParameterBlock* block);
uint32_t InterpolateQuadrilinear4AVX2(float* samples, uint32_t pixels, uint32_t stride,
                                      const CLUTParameterBlock* block);

// The scalar kernels alone: the references the variants must match.
void InterpolateTetrahedral3Scalar(float* samples, uint32_t pixels, uint32_t stride,
                                   const CLUTParameterBlock* block);
void InterpolateTrilinear3Scalar(float* samples, uint32_t pixels, uint32_t stride,
                                 const CLUTParameterBlock* block);
void InterpolateQuadrilinear4Scalar(float* samples, uint32_t pixels, uint32_t stride,
                                    const CLUTParameterBlock* block);
