#pragma once
// Table lookup of the curve steps of kinds 9 and 15 over one channel of a strided buffer:
// x = ClampUnit(lerp(t, LimitPosition(last * x, last))). The caller holds the float control
// word (flush-to-zero, nearest).

#include <cstdint>

// Last index of the small tables (kinds 9..14): 2049 entries for x = i/2048.
inline constexpr float kSmallTableLast = 2048.0f;

void CurveTableLerp(float* x, uint32_t pixels, uint32_t stride, const float* table, float last);

// AVX2 (x86-64 only, for processors that run it): whole groups of eight pixels, the rest
// through the scalar loop; the same bits.
void CurveTableLerpAvx2(float* x, uint32_t pixels, uint32_t stride, const float* table, float last);
