/*
 * Converts between 4-float pixels and 16-byte or 8-byte packed pixels with SSE4.1. The word loops
 * take two pixels per register and finish an odd last pixel with an 8-byte load or store, while
 * the float loop takes one pixel per register. None of the loops tests the processor, so a caller
 * must have had true from PixelSimdEnabled first. The only shared state is the flag that forces
 * the scalar loops.
 */
#include "kernels/pixel_simd.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QOR_PIXEL_SIMD 1
#endif

namespace {
// Relaxed order is enough because the flag only picks between two loops with equal results; no
// other data is published through it.
std::atomic<bool> gForceScalar{false};

bool CpuHasSse41() {
#ifdef QOR_PIXEL_SIMD
  // The static is initialised once, even with several threads calling, so later calls only read
  // the stored answer.
  static const bool has = __builtin_cpu_supports("sse4.1");
  return has;
#else
  return false;
#endif
}
}  // namespace

bool PixelSimdEnabled() { return CpuHasSse41() && !gForceScalar.load(std::memory_order_relaxed); }

void ForceScalarPixelLoops(bool scalar) { gForceScalar.store(scalar, std::memory_order_relaxed); }

#ifdef QOR_PIXEL_SIMD

// Enables SSE4.1 per function, so the rest of the file, including the processor check, still runs
// on processors without it.
#define QOR_SSE41 __attribute__((target("sse4.1")))

namespace {

// max with 0 first (maxps gives its second operand for a NaN), then min with 1: the
// scalar clamp's order and results, -0.0 and NaN included.
QOR_SSE41 inline __m128 Clamp01x4(__m128 v) { return _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f)); }

// (0, q0, q1, q2) as u32 of one 4-float pixel: the pad float drops out.
QOR_SSE41 inline __m128i QuantisePixel(const float* px, __m128 scale) {
  const __m128 x = Clamp01x4(_mm_loadu_ps(px));
  const __m128i q = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(x, scale), _mm_set1_ps(0.5f)));
  // The shift moves each lane up by one: float 3 falls off the top and a zero enters lane 0 as the
  // pad word.
  return _mm_slli_si128(q, 4);
}

// Low four words (pad, a, b, c) to floats (a, b, c, 0) times scale.
QOR_SSE41 inline void WordsToPixel(__m128i fourWords, float* out, __m128 scale) {
  const __m128i v = _mm_srli_si128(_mm_cvtepu16_epi32(fourWords), 4);
  _mm_storeu_ps(out, _mm_mul_ps(_mm_cvtepi32_ps(v), scale));
}

}  // namespace

QOR_SSE41 void PackPadded3WordsSse41(uint8_t* destination, const float* samples, uint32_t count, float scale) {
  const __m128 vscale = _mm_set1_ps(scale);
  uint32_t p = 0;
  for (; p + 2 <= count; p += 2, samples += 8, destination += 16) {
    const __m128i words = _mm_packus_epi32(QuantisePixel(samples, vscale), QuantisePixel(samples + 4, vscale));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination), words);
  }
  // An odd last pixel stores only 8 bytes, so nothing is written past the destination's end.
  if (p < count) {
    const __m128i words = _mm_packus_epi32(QuantisePixel(samples, vscale), _mm_setzero_si128());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(destination), words);
  }
}

QOR_SSE41 void PackInk4WordsSse41(uint8_t* destination, const float* samples, uint32_t count) {
  const __m128 scale = _mm_set1_ps(32768.0f);
  const __m128i full = _mm_set1_epi32(32768);
  auto ink = [&](const float* px) {
    const __m128 x = Clamp01x4(_mm_loadu_ps(px));
    // Ink runs opposite to the float: 0 gives 32768, 1 gives 0, and 0.25 gives 32768 - 8192 =
    // 24576.
    return _mm_sub_epi32(full, _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(x, scale), _mm_set1_ps(0.5f))));
  };
  uint32_t p = 0;
  for (; p + 2 <= count; p += 2, samples += 8, destination += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination), _mm_packus_epi32(ink(samples), ink(samples + 4)));
  // The second operand is mere filler; its half of the register is not stored.
  if (p < count) _mm_storel_epi64(reinterpret_cast<__m128i*>(destination), _mm_packus_epi32(ink(samples), full));
}

QOR_SSE41 void UnpackPadded3WordsSse41(const uint8_t* source, float* samples, uint32_t count, bool clip15,
                                       float scale) {
  // With clip15 set the scale argument is ignored.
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
    // Loads just the 8 bytes of the last pixel; a 16-byte load would read beyond the source.
    WordsToPixel(_mm_min_epu16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(source)), limit), samples, vscale);
  }
}

QOR_SSE41 void UnpackPadded3FloatsClampSse41(const uint8_t* source, float* samples, uint32_t count) {
  for (uint32_t p = 0; p < count; ++p, source += 16, samples += 4) {
    // (pad, r, g, b) -> (r, g, b, 0), then the clamp (0 stays 0).
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
    // The shift works on raw bits, so the floats move unchanged and the pad is gone before the
    // clamp sees it.
    _mm_storeu_ps(samples, Clamp01x4(_mm_castsi128_ps(_mm_srli_si128(raw, 4))));
  }
}

#undef QOR_SSE41

#else

// Empty forms keep callers linking on other processors. They write nothing, which is harmless only
// while PixelSimdEnabled is false there.
void PackPadded3WordsSse41(uint8_t*, const float*, uint32_t, float) {}
void PackInk4WordsSse41(uint8_t*, const float*, uint32_t) {}
void UnpackPadded3WordsSse41(const uint8_t*, float*, uint32_t, bool, float) {}
void UnpackPadded3FloatsClampSse41(const uint8_t*, float*, uint32_t) {}

#endif
