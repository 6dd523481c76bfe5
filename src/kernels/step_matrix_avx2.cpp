// Matrix steps of kinds 1 and 2, two 4-float pixels per register with AVX2. Each lane of
// a pixel's half computes one output row in the scalar order ((m0 x0 + m1 x1) + m2 x2) + o,
// and the clamp keeps the scalar comparisons' NaN handling (maxps gives its second operand
// unless the first is greater), so results are identical; the pad float stays as it was.
// Kind 8 keeps its scalar kernel: without the clamp a NaN's sign would depend on the order
// in which the compiler puts the operands of each addition.

#include "kernels/step_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstddef>

#include "runtime/mxcsr_guard.h"

namespace {

#define QOR_AVX2 __attribute__((target("avx2")))

struct Columns {
  __m256 c0, c1, c2, offsets;
};

QOR_AVX2 inline Columns MatrixColumns(const float* m, const float* o) {
  return {_mm256_setr_ps(m[0], m[3], m[6], 0, m[0], m[3], m[6], 0), _mm256_setr_ps(m[1], m[4], m[7], 0, m[1], m[4], m[7], 0),
          _mm256_setr_ps(m[2], m[5], m[8], 0, m[2], m[5], m[8], 0),
          o != nullptr ? _mm256_setr_ps(o[0], o[1], o[2], 0, o[0], o[1], o[2], 0) : _mm256_setzero_ps()};
}

template <bool kOffset, bool kClamp>
QOR_AVX2 inline __m256 TwoPixels(__m256 v, const Columns& k) {
  const __m256 x0 = _mm256_permute_ps(v, 0x00), x1 = _mm256_permute_ps(v, 0x55), x2 = _mm256_permute_ps(v, 0xAA);
  __m256 y = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(k.c0, x0), _mm256_mul_ps(k.c1, x1)), _mm256_mul_ps(k.c2, x2));
  if (kOffset) y = _mm256_add_ps(y, k.offsets);
  if (kClamp) y = _mm256_min_ps(_mm256_max_ps(y, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
  return _mm256_blend_ps(y, v, 0x88);
}

// Whole pairs of pixels at stride 4; returns how many pixels were done.
template <bool kOffset, bool kClamp>
QOR_AVX2 uint32_t MatrixPairs(float* samples, uint32_t pixels, const float* m, const float* o) {
  const Columns k = MatrixColumns(m, o);
  const uint32_t pairs = pixels / 2;
  for (uint32_t i = 0; i < pairs; ++i, samples += 8)
    _mm256_storeu_ps(samples, TwoPixels<kOffset, kClamp>(_mm256_loadu_ps(samples), k));
  return pairs * 2;
}

}  // namespace

void StepMatrixClampAvx2(float* samples, uint32_t pixels, uint32_t stride, const StepMatrix3x3Block* block) {
  if (stride != 4) return StepMatrixClamp(samples, pixels, stride, block);
  uint32_t done;
  {
    MXCSRGuard guard;
    done = MatrixPairs<false, true>(samples, pixels, block->fcoefficients, nullptr);
  }
  StepMatrixClamp(samples + size_t(done) * 4, pixels - done, stride, block);
}

void StepMatrixOffsetClampAvx2(float* samples, uint32_t pixels, uint32_t stride, const StepMatrixBlock* block) {
  if (stride != 4) return StepMatrixOffsetClamp(samples, pixels, stride, block);
  uint32_t done;
  {
    MXCSRGuard guard;
    done = MatrixPairs<true, true>(samples, pixels, block->fcoefficients, block->foffsets);
  }
  StepMatrixOffsetClamp(samples + size_t(done) * 4, pixels - done, stride, block);
}

#endif
