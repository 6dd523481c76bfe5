// SSE4.1 variants of the commonest pack kernels (stride 4, pad-first 16-bit pixels and
// 'CMYK' ink): the scalar kernels' bits, two pixels per store.

#include "kernels/pack_kernels.h"

#if defined(__x86_64__)

#include "kernels/pixel_sse41_helpers.h"
#include "runtime/mxcsr_guard.h"

namespace {

// (0, q0, q1, q2) as u32 of one 4-float pixel: the pad float drops out.
QOR_SSE41 inline __m128i QuantisePixel(const float* px, __m128 scale) {
  const __m128 x = Clamp01x4(_mm_loadu_ps(px));
  const __m128i q = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(x, scale), _mm_set1_ps(0.5f)));
  return _mm_slli_si128(q, 4);
}

// Pad word 0, then trunc(clamp01(x) * scale + 0.5) of floats 0..2 of each 4-float pixel.
QOR_SSE41 void PackPadded3Words(uint8_t* destination, const float* samples, uint32_t count, float scale) {
  const __m128 vscale = _mm_set1_ps(scale);
  uint32_t p = 0;
  for (; p + 2 <= count; p += 2, samples += 8, destination += 16) {
    const __m128i words = _mm_packus_epi32(QuantisePixel(samples, vscale), QuantisePixel(samples + 4, vscale));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination), words);
  }
  if (p < count) {
    const __m128i words = _mm_packus_epi32(QuantisePixel(samples, vscale), _mm_setzero_si128());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(destination), words);
  }
}

// 32768 - trunc(clamp01(x) * 32768 + 0.5) of the four floats of each pixel ('CMYK' ink).
QOR_SSE41 void PackInk4Words(uint8_t* destination, const float* samples, uint32_t count) {
  const __m128 scale = _mm_set1_ps(32768.0f);
  const __m128i full = _mm_set1_epi32(32768);
  auto ink = [&](const float* px) {
    const __m128 x = Clamp01x4(_mm_loadu_ps(px));
    return _mm_sub_epi32(full, _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(x, scale), _mm_set1_ps(0.5f))));
  };
  uint32_t p = 0;
  for (; p + 2 <= count; p += 2, samples += 8, destination += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination), _mm_packus_epi32(ink(samples), ink(samples + 4)));
  if (p < count) _mm_storel_epi64(reinterpret_cast<__m128i*>(destination), _mm_packus_epi32(ink(samples), full));
}

// Compacted chunks and other strides take the scalar kernel.
inline bool Padded3Fits(const UnpackContext* context, uint32_t count, uint32_t stride) {
  return stride == 4 && context->runCount == count;
}

}  // namespace

void PackPRGB16Sse41(void* destination, const UnpackContext* context, uint32_t count, uint32_t stride) {
  if (!Padded3Fits(context, count, stride)) return PackPRGB16(destination, context, count, stride);
  MXCSRGuard guard;
  PackPadded3Words(static_cast<uint8_t*>(destination), context->samples->data, count, 32768.0f);
}

void PackCMYKInk16Sse41(void* destination, const UnpackContext* context, uint32_t count, uint32_t stride) {
  if (stride != 4) return PackCMYKInk16(destination, context, count, stride);
  MXCSRGuard guard;
  PackInk4Words(static_cast<uint8_t*>(destination), context->samples->data, count);
}

void PackPXYZ16Sse41(void* destination, const UnpackContext* context, uint32_t count, uint32_t stride) {
  if (!Padded3Fits(context, count, stride)) return PackPXYZ16(destination, context, count, stride);
  MXCSRGuard guard;
  PackPadded3Words(static_cast<uint8_t*>(destination), context->samples->data, count, 65535.0f);
}

#endif
