#pragma once
// Table lookup of the curve steps of kinds 9 and 15 over one channel of a strided buffer:
// x = ClampUnit(lerp(t, LimitPosition(last * x, last))). The AVX2 variant is chosen at run
// time and must match the scalar loop bit for bit.

#include <cstdint>

// The chosen loop; the caller holds the float control word (flush-to-zero, nearest).
void CurveTableLerp(float* x, uint32_t pixels, uint32_t stride, const float* table, float last);

// The scalar loop alone: the reference the variant must match.
void CurveTableLerpScalar(float* x, uint32_t pixels, uint32_t stride, const float* table, float last);

// Whole groups of eight pixels; returns how many it did (0 for a zero stride or where not
// built). Only for processors with AVX2 (HaveInterpolationAVX2).
uint32_t CurveTableLerpAVX2(float* x, uint32_t pixels, uint32_t stride, const float* table, float last);
