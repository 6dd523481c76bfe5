#pragma once
// Lane helpers of the AVX2 interpolation variants. Each mirrors one scalar operation of the
// table kernels exactly (same operations, same order, no fused multiply-add).

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstdint>

namespace interpolation_avx2 {

struct Cells {
  __m256i cell;
  __m256 fraction;
};

// CellOf of eight inputs: max returns its second operand for a NaN, as the scalar
// (pos > 0 ? pos : 0) does, and min its second for the limit.
__attribute__((target("avx2"))) inline Cells CellsOf(__m256 x, uint32_t points) {
  const __m256 pos = _mm256_mul_ps(_mm256_set1_ps(static_cast<float>(points - 1)), x);
  const __m256 lo = _mm256_max_ps(pos, _mm256_setzero_ps());
  const __m256 limited = _mm256_min_ps(lo, _mm256_set1_ps(static_cast<float>(points - 2)));
  const __m256i cell = _mm256_cvttps_epi32(limited);
  return {cell, _mm256_sub_ps(pos, _mm256_cvtepi32_ps(cell))};
}

// (hi - lo) * f + lo.
__attribute__((target("avx2"))) inline __m256 Lerp(__m256 lo, __m256 hi, __m256 f) {
  return _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(hi, lo), f), lo);
}

// The low or high 16-bit entry of each gathered 32-bit lane, as a float.
__attribute__((target("avx2"))) inline __m256 Low(__m256i w) {
  return _mm256_cvtepi32_ps(_mm256_and_si256(w, _mm256_set1_epi32(0xFFFF)));
}
__attribute__((target("avx2"))) inline __m256 High(__m256i w) { return _mm256_cvtepi32_ps(_mm256_srli_epi32(w, 16)); }

// Offsets of eight pixels' first samples.
__attribute__((target("avx2"))) inline __m256i Lanes(uint32_t stride) {
  return _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(static_cast<int32_t>(stride)));
}

}  // namespace interpolation_avx2

#endif
