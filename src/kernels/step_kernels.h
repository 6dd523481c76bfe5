#pragma once
// Step kernels: the per-pixel arithmetic of the ICC engine's steps on a chunk of float
// samples, in place. Pixel p starts at samples[p * stride]. Signatures are the slot types
// of kernel_table.h.

#include <cstdint>

#include "kernels/pipeline_records.h"

// Matrices (kinds 8, 1, 2, 3, 4, 5).
void StepMatrixOffset(float* samples, uint32_t pixels, uint32_t stride, const StepMatrixBlock* block);
void StepMatrixOffsetClamp(float* samples, uint32_t pixels, uint32_t stride, const StepMatrixBlock* block);
void StepMatrixClamp(float* samples, uint32_t pixels, uint32_t stride, const StepMatrix3x3Block* block);
void StepScaleClamp(float* samples, uint32_t pixels, uint32_t stride, const StepVector3Block* block);
void StepOneToThree(float* samples, uint32_t pixels, uint32_t stride, const StepVector3Block* block);
void StepWeightedSum(float* samples, uint32_t pixels, uint32_t stride, const StepVector3Block* block);

// Fixed XYZ <-> linear Lab companding (kinds 6, 7); the record's parameters are not read.
void StepXYZToLinearLab(float* samples, uint32_t pixels, uint32_t stride, const StepRecord* record);
void StepLinearLabToXYZ(float* samples, uint32_t pixels, uint32_t stride, const StepRecord* record);

// One-channel curves (kinds 9..16).
void StepCurve(float* samples, uint32_t pixels, uint32_t stride, const StepSmallTableBlock* block);
void StepGamma(float* samples, uint32_t pixels, uint32_t stride, const StepSmallTableBlock* block);
void StepSquareRoot(float* samples, uint32_t pixels, uint32_t stride, const StepSmallTableBlock* block);
void StepParametric(float* samples, uint32_t pixels, uint32_t stride, const StepSmallTableBlock* block);
void StepParametricLinear(float* samples, uint32_t pixels, uint32_t stride, const StepSmallTableBlock* block);
void StepCurvePower(float* samples, uint32_t pixels, uint32_t stride, const StepSmallTableBlock* block);
void StepTable(float* samples, uint32_t pixels, uint32_t stride, const StepLargeTableBlock* block);
void StepTablePower(float* samples, uint32_t pixels, uint32_t stride, const StepLargeTableBlock* block);

// Multi-process elements (kinds 19, 20). The M x N matrix runs in the caller's float mode.
void StepMatrixMxN(float* samples, uint32_t pixels, uint32_t stride, const StepMatrixMxNBlock* block);
void StepSegmentedCurve(float* samples, uint32_t pixels, uint32_t stride,
                        const StepSegmentedCurveBlock* block);

// AVX2 variants of kinds 1, 2 (stride 4; other strides run the scalar kernel), 9 and 15
// (x86-64), chosen by the kernel table.
void StepMatrixOffsetClampAvx2(float* samples, uint32_t pixels, uint32_t stride, const StepMatrixBlock* block);
void StepMatrixClampAvx2(float* samples, uint32_t pixels, uint32_t stride, const StepMatrix3x3Block* block);

void StepCurveAvx2(float* samples, uint32_t pixels, uint32_t stride, const StepSmallTableBlock* block);
void StepTableAvx2(float* samples, uint32_t pixels, uint32_t stride, const StepLargeTableBlock* block);
