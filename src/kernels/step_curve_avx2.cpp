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

// ClampUnit(lerp(table, LimitPosition(last * v, last))) of eight samples. Entries i and
// i + 1 are neighbours: one 8-byte load per lane, then split.
__attribute__((target("avx2"))) inline __m256 LookUpEight(__m256 v, const float* table, __m256 top) {
  const __m256 zero = _mm256_setzero_ps();
  const __m256 pos = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(top, v), zero), top);
  const __m256i i = _mm256_cvttps_epi32(pos);
  alignas(32) int32_t index[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(index), i);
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
  return _mm256_min_ps(_mm256_max_ps(y, zero), _mm256_set1_ps(1.0f));
}

__attribute__((target("avx2"))) uint32_t CurveGroups(float* x, uint32_t pixels, uint32_t stride, const float* table,
                                                     float last) {
  // A zero stride makes every lane the same sample, which the scalar loop curves repeatedly.
  if (stride == 0) return 0;
  const uint32_t groups = pixels / 8;
  const size_t s = stride;
  const __m256 top = _mm256_set1_ps(last);
  alignas(32) float out[8];
  // Plain loads beat the gather instructions on many processors for these short, strided rows.
  for (uint32_t g = 0; g < groups; ++g, x += s * 8) {
    const __m256 v = _mm256_setr_ps(x[0], x[s], x[2 * s], x[3 * s], x[4 * s], x[5 * s], x[6 * s], x[7 * s]);
    _mm256_store_ps(out, LookUpEight(v, table, top));
    for (uint32_t k = 0; k < 8; ++k) x[k * s] = out[k];
  }
  return groups * 8;
}

// The same lookup for pixels of four floats, channel C of eight pixels at a time: four
// 2-pixel loads are shuffled into one register of the channel's samples (lanes in the
// order p0 p2 p4 p6 p1 p3 p5 p7) and the results blended back, instead of eight scalar
// loads and stores. Only data moves differ from CurveGroups; every lane's arithmetic is
// the same.
template <int C>
__attribute__((target("avx2"))) uint32_t CurveGroupsPixels4(float* samples, uint32_t pixels, const float* table,
                                                            float last) {
  const uint32_t groups = pixels / 8;
  const __m256 top = _mm256_set1_ps(last);
  constexpr int kLane = _MM_SHUFFLE(C, C, C, C);
  constexpr int kBlend = (1 << C) | (1 << (C + 4));
  for (uint32_t g = 0; g < groups; ++g, samples += 32) {
    const __m256 v0 = _mm256_loadu_ps(samples), v1 = _mm256_loadu_ps(samples + 8);
    const __m256 v2 = _mm256_loadu_ps(samples + 16), v3 = _mm256_loadu_ps(samples + 24);
    const __m256 v = _mm256_shuffle_ps(_mm256_shuffle_ps(v0, v1, kLane), _mm256_shuffle_ps(v2, v3, kLane),
                                       _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 y = LookUpEight(v, table, top);
    // Lane k of each half holds pixels (2k, 2k + 1) of the four loads' pairs.
    _mm256_storeu_ps(samples, _mm256_blend_ps(v0, _mm256_permute_ps(y, 0x00), kBlend));
    _mm256_storeu_ps(samples + 8, _mm256_blend_ps(v1, _mm256_permute_ps(y, 0x55), kBlend));
    _mm256_storeu_ps(samples + 16, _mm256_blend_ps(v2, _mm256_permute_ps(y, 0xAA), kBlend));
    _mm256_storeu_ps(samples + 24, _mm256_blend_ps(v3, _mm256_permute_ps(y, 0xFF), kBlend));
  }
  return groups * 8;
}

// Channel-specific groups for 4-float pixels; 0 pixels done for other shapes.
uint32_t CurveGroupsFor(float* samples, uint32_t channel, uint32_t pixels, uint32_t stride, const float* table,
                        float last) {
  if (stride != 4) return 0;
  switch (channel) {
    case 0: return CurveGroupsPixels4<0>(samples, pixels, table, last);
    case 1: return CurveGroupsPixels4<1>(samples, pixels, table, last);
    case 2: return CurveGroupsPixels4<2>(samples, pixels, table, last);
    case 3: return CurveGroupsPixels4<3>(samples, pixels, table, last);
    default: return 0;
  }
}

// Kinds 9 and 15 over one channel: the 4-float pixel groups where they apply, the strided
// groups otherwise, the rest through the scalar loop.
void CurveChannelAvx2(float* samples, uint32_t channel, uint32_t pixels, uint32_t stride, const float* table,
                      float last) {
  const uint32_t done = CurveGroupsFor(samples, channel, pixels, stride, table, last);
  CurveTableLerpAvx2(samples + static_cast<size_t>(done) * stride + channel, pixels - done, stride, table, last);
}

}  // namespace

void CurveTableLerpAvx2(float* x, uint32_t pixels, uint32_t stride, const float* table, float last) {
  const uint32_t done = CurveGroups(x, pixels, stride, table, last);
  CurveTableLerp(x + static_cast<size_t>(done) * stride, pixels - done, stride, table, last);
}

void StepCurveAvx2(float* samples, uint32_t pixels, uint32_t stride, const StepSmallTableBlock* block) {
  MXCSRGuard guard;
  CurveChannelAvx2(samples, block->channel, pixels, stride, block->table, kSmallTableLast);
}

void StepTableAvx2(float* samples, uint32_t pixels, uint32_t stride, const StepLargeTableBlock* block) {
  MXCSRGuard guard;
  CurveChannelAvx2(samples, block->channel, pixels, stride, block->table, static_cast<float>(block->last));
}

#endif
