#pragma once
// Lane helpers of the SSE4.1 pack and unpack variants (x86-64 only).

#include <immintrin.h>

#define QOR_SSE41 __attribute__((target("sse4.1")))

// max with 0 first (maxps gives its second operand for a NaN), then min with 1: the
// scalar clamp's order and results, -0.0 and NaN included.
QOR_SSE41 inline __m128 Clamp01x4(__m128 v) { return _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f)); }
