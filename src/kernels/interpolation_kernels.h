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

// The kernel for a complete block, from the slots of the kernel table (the built-in kernels
// while the table is still empty); a vector variant that the table's shape does not suit
// gives way to its scalar kernel here. Step records store it in the block.
CLUTKernelFn ChooseCLUTKernel(const CLUTParameterBlock& block);

// Step kind 17: runs the block's chosen kernel (chooses first when it has none).
void InterpolateCLUT(float* samples, uint32_t pixels, uint32_t stride, const CLUTParameterBlock* block);
// Step kind 18: clamps the inputs to [0, 1] (NaN to 0), then InterpolateCLUT.
void ClampAndInterpolateCLUT(float* samples, uint32_t pixels, uint32_t stride, const CLUTParameterBlock* block);
