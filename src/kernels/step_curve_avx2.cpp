// Curve table lookups, eight pixels at a time with AVX2. Every lane runs the scalar
// loop's operations in the same order (max/min keep the scalar comparisons' NaN handling:
// maxps returns its second operand unless the first is greater), so results are identical.

#include "kernels/step_curve_lerp.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstddef>

#include "kernels/step_kernels.h"
#include "runtime/mxcsr_guard.h"

namespace {

__attribute__((target("avx2"))) uint32_t CurveGroups(float* x, uint32_t pixels, uint32_t stride, const float* table,
                                                     float last) {
  // A zero stride makes every lane the same sample, which the scalar loop curves repeatedly.
  if (stride == 0) return 0;
  const uint32_t groups = pixels / 8;
  const size_t s = stride;
  const __m256 zero = _mm256_setzero_ps();
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 top = _mm256_set1_ps(last);
  alignas(32) int32_t index[8];
  alignas(32) float out[8];
  // Plain loads beat the gather instructions on many processors for these short, strided rows.
  for (uint32_t g = 0; g < groups; ++g, x += s * 8) {
    const __m256 v = _mm256_setr_ps(x[0], x[s], x[2 * s], x[3 * s], x[4 * s], x[5 * s], x[6 * s], x[7 * s]);
    // LimitPosition(last * v, last)
    const __m256 pos = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(top, v), zero), top);
    const __m256i i = _mm256_cvttps_epi32(pos);
    _mm256_store_si256(reinterpret_cast<__m256i*>(index), i);
    // Entries i and i + 1 are neighbours: one 8-byte load per lane, then split.
    __m128 q[4];
    for (int k = 0; k < 4; ++k) {
      q[k] = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(table + index[2 * k])),
                          reinterpret_cast<const __m64*>(table + index[2 * k + 1]));
    }
    const __m256 t0 = _mm256_set_m128(_mm_shuffle_ps(q[2], q[3], _MM_SHUFFLE(2, 0, 2, 0)),
                                      _mm_shuffle_ps(q[0], q[1], _MM_SHUFFLE(2, 0, 2, 0)));
    const __m256 t1 = _mm256_set_m128(_mm_shuffle_ps(q[2], q[3], _MM_SHUFFLE(3, 1, 3, 1)),
                                      _mm_shuffle_ps(q[0], q[1], _MM_SHUFFLE(3, 1, 3, 1)));
    const __m256 f = _mm256_sub_ps(pos, _mm256_cvtepi32_ps(i));
    const __m256 y = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(t1, t0), f), t0);
    _mm256_store_ps(out, _mm256_min_ps(_mm256_max_ps(y, zero), one));
    for (uint32_t k = 0; k < 8; ++k) x[k * s] = out[k];
  }
  return groups * 8;
}

}  // namespace

void CurveTableLerpAvx2(float* x, uint32_t pixels, uint32_t stride, const float* table, float last) {
  const uint32_t done = CurveGroups(x, pixels, stride, table, last);
  CurveTableLerp(x + static_cast<size_t>(done) * stride, pixels - done, stride, table, last);
}

void StepCurveAvx2(float* samples, uint32_t pixels, uint32_t stride, const StepSmallTableBlock* block) {
  MXCSRGuard guard;
  CurveTableLerpAvx2(samples + block->channel, pixels, stride, block->table, kSmallTableLast);
}

void StepTableAvx2(float* samples, uint32_t pixels, uint32_t stride, const StepLargeTableBlock* block) {
  MXCSRGuard guard;
  CurveTableLerpAvx2(samples + block->channel, pixels, stride, block->table, static_cast<float>(block->last));
}

#endif
