// Quadrilinear interpolation of four-input 16-bit tables with three or four outputs, eight
// pixels at a time with AVX2 gathers. Every lane runs the scalar kernel's operations in the
// same order (no fused multiply-add), so results are bit-identical to InterpolateQuadrilinear4.

#include "kernels/interpolation_avx2.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstddef>

#include "kernels/interpolation_avx2_helpers.h"
#include "kernels/interpolation_cell.h"
#include "kernels/interpolation_kernels.h"
#include "runtime/mxcsr_guard.h"

namespace {

using namespace interpolation_avx2;

// Along input 3, then 2, 1 and 0, as the scalar kernel nests them.
template <bool kHigh>
__attribute__((target("avx2"))) inline __m256 Tree(const __m256i* w, __m256 f0, __m256 f1, __m256 f2, __m256 f3) {
  __m256 q[4];
  for (int ab = 0; ab < 4; ++ab) {
    const __m256i* n = w + 4 * ab;
    const __m256 p0 = kHigh ? Lerp(High(n[0]), High(n[1]), f3) : Lerp(Low(n[0]), Low(n[1]), f3);
    const __m256 p1 = kHigh ? Lerp(High(n[2]), High(n[3]), f3) : Lerp(Low(n[2]), Low(n[3]), f3);
    q[ab] = Lerp(p0, p1, f2);
  }
  return _mm256_mul_ps(Lerp(Lerp(q[0], q[1], f1), Lerp(q[2], q[3], f1), f0), _mm256_set1_ps(kInverse65535));
}

}  // namespace

static __attribute__((target("avx2"))) uint32_t Quadrilinear4Groups(float* samples, uint32_t pixels,
                                                                       uint32_t stride,
                                                                       const CLUTParameterBlock* block) {
  const uint32_t m = block->outputs;
  if (m != 3 && m != 4) return 0;
  const uint32_t* g = block->gridPoints;
  const int32_t s3 = static_cast<int32_t>(m), s2 = s3 * static_cast<int32_t>(g[3]),
                s1 = s2 * static_cast<int32_t>(g[2]), s0 = s1 * static_cast<int32_t>(g[1]);
  int32_t corner[16];
  for (int i = 0; i < 16; ++i) corner[i] = ((i & 8) ? s0 : 0) + ((i & 4) ? s1 : 0) + ((i & 2) ? s2 : 0) + ((i & 1) ? s3 : 0);
  const __m256i lane = Lanes(stride);
  const int* e = reinterpret_cast<const int*>(block->entries16);
  // Outputs 0 and 1 come from the word pair at the node; output 2 is the high word of the pair
  // one entry on (three outputs) or output 2 and 3 the pair two entries on (four outputs), so
  // no gather reads past the node.
  const int32_t second = m == 3 ? 1 : 2;
  uint32_t done = 0;
  for (; done + 8 <= pixels; done += 8) {
    float* px = samples + static_cast<size_t>(done) * stride;
    const Cells c0 = CellsOf(_mm256_i32gather_ps(px, lane, 4), g[0]);
    const Cells c1 = CellsOf(_mm256_i32gather_ps(px + 1, lane, 4), g[1]);
    const Cells c2 = CellsOf(_mm256_i32gather_ps(px + 2, lane, 4), g[2]);
    const Cells c3 = CellsOf(_mm256_i32gather_ps(px + 3, lane, 4), g[3]);
    const __m256i base = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_mullo_epi32(c0.cell, _mm256_set1_epi32(s0)), _mm256_mullo_epi32(c1.cell, _mm256_set1_epi32(s1))),
        _mm256_add_epi32(_mm256_mullo_epi32(c2.cell, _mm256_set1_epi32(s2)), _mm256_mullo_epi32(c3.cell, _mm256_set1_epi32(s3))));
    __m256i w[16];
    for (int i = 0; i < 16; ++i) w[i] = _mm256_i32gather_epi32(e, _mm256_add_epi32(base, _mm256_set1_epi32(corner[i])), 2);
    alignas(32) float y[4][8];
    _mm256_store_ps(y[0], Tree<false>(w, c0.fraction, c1.fraction, c2.fraction, c3.fraction));
    _mm256_store_ps(y[1], Tree<true>(w, c0.fraction, c1.fraction, c2.fraction, c3.fraction));
    for (int i = 0; i < 16; ++i)
      w[i] = _mm256_i32gather_epi32(e, _mm256_add_epi32(base, _mm256_set1_epi32(corner[i] + second)), 2);
    if (m == 3) {
      _mm256_store_ps(y[2], Tree<true>(w, c0.fraction, c1.fraction, c2.fraction, c3.fraction));
    } else {
      _mm256_store_ps(y[2], Tree<false>(w, c0.fraction, c1.fraction, c2.fraction, c3.fraction));
      _mm256_store_ps(y[3], Tree<true>(w, c0.fraction, c1.fraction, c2.fraction, c3.fraction));
    }
    for (int i = 0; i < 8; ++i) {
      float* out = px + static_cast<size_t>(i) * stride;
      for (uint32_t k = 0; k < m; ++k) out[k] = y[k][i];
    }
  }
  return done;
}

void InterpolateQuadrilinear4Avx2(float* samples, uint32_t pixels, uint32_t stride, const CLUTParameterBlock* block) {
  MXCSRGuard guard;
  const uint32_t done = QuadrilinearAvx2Fits(*block) ? Quadrilinear4Groups(samples, pixels, stride, block) : 0;
  InterpolateQuadrilinear4(samples + static_cast<size_t>(done) * stride, pixels - done, stride, block);
}

#endif
