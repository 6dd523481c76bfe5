// SSE4.1 variants of the commonest unpack kernels (stride 4, pad-first 16-bit and float
// pixels): the scalar kernels' bits on any input.

#include "kernels/unpack_kernels.h"

#if defined(__x86_64__)

#include "kernels/pixel_sse41_helpers.h"
#include "runtime/mxcsr_guard.h"

namespace {

// Low four words (pad, a, b, c) to floats (a, b, c, 0) times scale.
QOR_SSE41 inline void WordsToPixel(__m128i fourWords, float* out, __m128 scale) {
  const __m128i v = _mm_srli_si128(_mm_cvtepu16_epi32(fourWords), 4);
  _mm_storeu_ps(out, _mm_mul_ps(_mm_cvtepi32_ps(v), scale));
}

// Words 1..3 of each 4-word pixel to floats 0..2 (float 3 = 0): 15-bit+1 words saturated at
// 32768 and times 2^-15 when clip15 is set, otherwise times scale.
QOR_SSE41 void UnpackPadded3Words(const uint8_t* source, float* samples, uint32_t count, bool clip15, float scale) {
  const __m128 vscale = _mm_set1_ps(clip15 ? 1.0f / 32768.0f : scale);
  // Unsigned word limit: 32768 for 15-bit+1 words, none otherwise.
  const __m128i limit = _mm_set1_epi16(static_cast<int16_t>(clip15 ? 0x8000 : 0xFFFF));
  uint32_t p = 0;
  for (; p + 2 <= count; p += 2, source += 16, samples += 8) {
    const __m128i w = _mm_min_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source)), limit);
    WordsToPixel(w, samples, vscale);
    WordsToPixel(_mm_srli_si128(w, 8), samples + 4, vscale);
  }
  if (p < count) {
    WordsToPixel(_mm_min_epu16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(source)), limit), samples, vscale);
  }
}

// Floats 1..3 of each 4-float pixel to floats 0..2, clamped to [0, 1] (float 3 = 0).
QOR_SSE41 void UnpackPadded3FloatsClamp(const uint8_t* source, float* samples, uint32_t count) {
  for (uint32_t p = 0; p < count; ++p, source += 16, samples += 4) {
    // (pad, r, g, b) -> (r, g, b, 0), then the clamp (0 stays 0).
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
    _mm_storeu_ps(samples, Clamp01x4(_mm_castsi128_ps(_mm_srli_si128(raw, 4))));
  }
}

}  // namespace

void UnpackPRGB16Sse41(const void* source, UnpackContext* context, uint32_t count, uint32_t stride,
                         uint8_t compact) {
  // Compacting chunks take the scalar kernel, which compacts while it reads.
  if (stride != 4 || (compact && count >= 2)) return UnpackPRGB16(source, context, count, stride, compact);
  MXCSRGuard guard;
  UnpackPadded3Words(static_cast<const uint8_t*>(source), context->samples->data, count, true, 0.0f);
  context->runCount = compact ? count : 0;
}

void UnpackPXYZ16Sse41(const void* source, UnpackContext* context, uint32_t count, uint32_t stride,
                         uint8_t compact) {
  if (stride != 4) return UnpackPXYZ16(source, context, count, stride, compact);
  MXCSRGuard guard;
  UnpackPadded3Words(static_cast<const uint8_t*>(source), context->samples->data, count, false,
                     static_cast<float>(1.0 / 65535.0));
}

void UnpackRGBFloatClampedSse41(const void* source, UnpackContext* context, uint32_t count, uint32_t stride,
                         uint8_t compact) {
  if (stride != 4) return UnpackRGBFloatClamped(source, context, count, stride, compact);
  MXCSRGuard guard;
  UnpackPadded3FloatsClamp(static_cast<const uint8_t*>(source), context->samples->data, count);
}

#endif
