#pragma once
// Table interpolation kernels for multi-dimensional lookup tables on a chunk of float
// samples, in place: each pixel's first n samples are the inputs and its first m samples
// receive the outputs. Signatures are the slot types of kernel_table.h.

#include <cstdint>

#include "kernels/pipeline_records.h"

// Three inputs, 16-bit entries: trilinear (any outputs; the second unrolled for four) and
// tetrahedral.
void InterpolateTrilinear3(float* samples, uint32_t pixels, uint32_t stride, const CLUTParameterBlock* block);
void InterpolateTrilinear3to4(float* samples, uint32_t pixels, uint32_t stride, const CLUTParameterBlock* block);
void InterpolateTetrahedral3(float* samples, uint32_t pixels, uint32_t stride, const CLUTParameterBlock* block);

// Four inputs, 16-bit entries.
void InterpolateQuadrilinear4(float* samples, uint32_t pixels, uint32_t stride, const CLUTParameterBlock* block);

// Any number of inputs (up to 16), simplex interpolation over n + 1 nodes: 16-bit entries,
// and float entries (inputs clamped to [0, 1] first; no slot of its own).
void InterpolateN(float* samples, uint32_t pixels, uint32_t stride, const CLUTParameterBlock* block);
void InterpolateNFloat(float* samples, uint32_t pixels, uint32_t stride, const CLUTParameterBlock* block);

// Step kind 17: picks the kernel from the block and calls it through the kernel table.
void InterpolateCLUT(float* samples, uint32_t pixels, uint32_t stride, const CLUTParameterBlock* block);
// Step kind 18: clamps the inputs to [0, 1] (NaN to 0), then InterpolateCLUT.
void ClampAndInterpolateCLUT(float* samples, uint32_t pixels, uint32_t stride, const CLUTParameterBlock* block);
