// Trilinear interpolation of three-input 16-bit tables with three or four outputs, eight
// pixels at a time with AVX2. Every lane runs the scalar kernel's operations in the
// same order, so results are bit-identical to the scalar trilinear kernels.

#include "kernels/interpolation_avx2.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstddef>
#include <cstring>

#include "kernels/interpolation_avx2_helpers.h"
#include "kernels/interpolation_cell.h"
#include "kernels/interpolation_kernels.h"
#include "runtime/mxcsr_guard.h"

namespace {

using namespace interpolation_avx2;

// The 32-bit word at entry index i (two 16-bit entries).
inline int32_t Word(const uint16_t* e, int32_t i) {
  int32_t v;
  std::memcpy(&v, e + i, sizeof v);
  return v;
}

// Words at entries idx[k] + d of eight lanes. Plain loads beat the gather instructions on
// many processors.
__attribute__((target("avx2"))) inline __m256i Words(const uint16_t* e, const int32_t* idx, int32_t d) {
  return _mm256_setr_epi32(Word(e, idx[0] + d), Word(e, idx[1] + d), Word(e, idx[2] + d), Word(e, idx[3] + d),
                           Word(e, idx[4] + d), Word(e, idx[5] + d), Word(e, idx[6] + d), Word(e, idx[7] + d));
}

// Four outputs: one 8-byte load per lane gives both words, split into the words at idx[k]
// (first) and idx[k] + 2 (second).
__attribute__((target("avx2"))) inline void WordPairs(const uint16_t* e, const int32_t* idx, __m256i& first,
                                                      __m256i& second) {
  __m128 q[4];
  for (int k = 0; k < 4; ++k) {
    q[k] = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(e + idx[2 * k])),
                        reinterpret_cast<const __m64*>(e + idx[2 * k + 1]));
  }
  first = _mm256_castps_si256(_mm256_set_m128(_mm_shuffle_ps(q[2], q[3], _MM_SHUFFLE(2, 0, 2, 0)),
                                              _mm_shuffle_ps(q[0], q[1], _MM_SHUFFLE(2, 0, 2, 0))));
  second = _mm256_castps_si256(_mm256_set_m128(_mm_shuffle_ps(q[2], q[3], _MM_SHUFFLE(3, 1, 3, 1)),
                                               _mm_shuffle_ps(q[0], q[1], _MM_SHUFFLE(3, 1, 3, 1))));
}

// Corners a*4 + b*2 + c; along input 2, then 1, then 0.
template <bool kHigh>
__attribute__((target("avx2"))) inline __m256 Tree(const __m256i* w, __m256 f0, __m256 f1, __m256 f2) {
  __m256 p[4];
  for (int ab = 0; ab < 4; ++ab)
    p[ab] = kHigh ? Lerp(High(w[2 * ab]), High(w[2 * ab + 1]), f2) : Lerp(Low(w[2 * ab]), Low(w[2 * ab + 1]), f2);
  return _mm256_mul_ps(Lerp(Lerp(p[0], p[1], f1), Lerp(p[2], p[3], f1), f0), _mm256_set1_ps(kInverse65535));
}

}  // namespace

static __attribute__((target("avx2"))) uint32_t Trilinear3Groups(float* samples, uint32_t pixels, uint32_t stride,
                                                                    const CLUTParameterBlock* block) {
  const uint32_t m = block->outputs;
  if (m != 3 && m != 4) return 0;
  const uint32_t* g = block->gridPoints;
  const int32_t s2 = static_cast<int32_t>(m), s1 = s2 * static_cast<int32_t>(g[2]), s0 = s1 * static_cast<int32_t>(g[1]);
  int32_t corner[8];
  for (int i = 0; i < 8; ++i) corner[i] = ((i & 4) ? s0 : 0) + ((i & 2) ? s1 : 0) + ((i & 1) ? s2 : 0);
  const uint16_t* e = block->entries16;
  // Outputs 0 and 1 from the word pair at the node; output 2 (and 3) from the pair one entry
  // on (three outputs) or two entries on (four), so no load reads past the node.
  const int32_t second = m == 3 ? 1 : 2;
  const size_t st = stride;
  uint32_t done = 0;
  for (; done + 8 <= pixels; done += 8) {
    float* px = samples + static_cast<size_t>(done) * stride;
    const __m256 x0 = _mm256_setr_ps(px[0], px[st], px[2 * st], px[3 * st], px[4 * st], px[5 * st], px[6 * st], px[7 * st]);
    const __m256 x1 = _mm256_setr_ps(px[1], px[st + 1], px[2 * st + 1], px[3 * st + 1], px[4 * st + 1], px[5 * st + 1],
                                     px[6 * st + 1], px[7 * st + 1]);
    const __m256 x2 = _mm256_setr_ps(px[2], px[st + 2], px[2 * st + 2], px[3 * st + 2], px[4 * st + 2], px[5 * st + 2],
                                     px[6 * st + 2], px[7 * st + 2]);
    const Cells c0 = CellsOf(x0, g[0]);
    const Cells c1 = CellsOf(x1, g[1]);
    const Cells c2 = CellsOf(x2, g[2]);
    const __m256i base = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_mullo_epi32(c0.cell, _mm256_set1_epi32(s0)), _mm256_mullo_epi32(c1.cell, _mm256_set1_epi32(s1))),
        _mm256_mullo_epi32(c2.cell, _mm256_set1_epi32(s2)));
    alignas(32) int32_t idx[8][8];
    for (int i = 0; i < 8; ++i)
      _mm256_store_si256(reinterpret_cast<__m256i*>(idx[i]), _mm256_add_epi32(base, _mm256_set1_epi32(corner[i])));
    __m256i w[8], w2[8];
    if (m == 4) {
      for (int i = 0; i < 8; ++i) WordPairs(e, idx[i], w[i], w2[i]);
    } else {
      for (int i = 0; i < 8; ++i) {
        w[i] = Words(e, idx[i], 0);
        w2[i] = Words(e, idx[i], second);
      }
    }
    alignas(32) float y[4][8];
    _mm256_store_ps(y[0], Tree<false>(w, c0.fraction, c1.fraction, c2.fraction));
    _mm256_store_ps(y[1], Tree<true>(w, c0.fraction, c1.fraction, c2.fraction));
    if (m == 3) {
      _mm256_store_ps(y[2], Tree<true>(w2, c0.fraction, c1.fraction, c2.fraction));
    } else {
      _mm256_store_ps(y[2], Tree<false>(w2, c0.fraction, c1.fraction, c2.fraction));
      _mm256_store_ps(y[3], Tree<true>(w2, c0.fraction, c1.fraction, c2.fraction));
    }
    for (int i = 0; i < 8; ++i) {
      float* out = px + static_cast<size_t>(i) * stride;
      for (uint32_t k = 0; k < m; ++k) out[k] = y[k][i];
    }
  }
  return done;
}

void InterpolateTrilinear3Avx2(float* samples, uint32_t pixels, uint32_t stride, const CLUTParameterBlock* block) {
  MXCSRGuard guard;
  const uint32_t done = TrilinearAvx2Fits(*block) ? Trilinear3Groups(samples, pixels, stride, block) : 0;
  InterpolateTrilinear3(samples + static_cast<size_t>(done) * stride, pixels - done, stride, block);
}

void InterpolateTrilinear3to4Avx2(float* samples, uint32_t pixels, uint32_t stride, const CLUTParameterBlock* block) {
  MXCSRGuard guard;
  const uint32_t done = TrilinearAvx2Fits(*block) ? Trilinear3Groups(samples, pixels, stride, block) : 0;
  InterpolateTrilinear3to4(samples + static_cast<size_t>(done) * stride, pixels - done, stride, block);
}

#endif
