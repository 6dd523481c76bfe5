// SSE4.1 variants of the packed three-channel kernels (stride 4): the scalar kernels' bits.
// They leave compaction to the pipeline, whose run rule gives the same runs as compacting
// while unpacking.

#include "kernels/interleaved_kernels.h"

#if defined(__x86_64__)

#include <cstddef>
#include <cstring>

#include "kernels/pixel_sse41_helpers.h"
#include "runtime/mxcsr_guard.h"

namespace {

// trunc(clamp01(x) * 32768 + 0.5) of the four floats of a pixel, as i32 lanes.
QOR_SSE41 inline __m128i Quantize15x4(const float* px) {
  // Four floats are loaded whatever the pixel uses, so callers need stride 4. The conversion
  // truncates regardless of the rounding mode in MXCSR, like the scalar cast.
  const __m128 x = Clamp01x4(_mm_loadu_ps(px));
  return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(32768.0f)), _mm_set1_ps(0.5f)));
}

// (c * 255 + 16384) >> 15 of 15-bit+1 lanes (0..32768).
QOR_SSE41 inline __m128i Round8x4(__m128i c) {
  // The added 16384 is half of the divisor: 16384 gives (4177920 + 16384) >> 15 = 128, and 32768
  // gives 255.
  return _mm_srli_epi32(_mm_add_epi32(_mm_mullo_epi32(c, _mm_set1_epi32(255)), _mm_set1_epi32(16384)), 15);
}

// (c * 65535 + 16384) >> 15 of 15-bit+1 lanes: below 2^31, so the signed product is exact.
QOR_SSE41 inline __m128i Widen16x4(__m128i c) {
  return _mm_srli_epi32(_mm_add_epi32(_mm_mullo_epi32(c, _mm_set1_epi32(65535)), _mm_set1_epi32(16384)), 15);
}

// (v * 32768 + 32767) / 65535 of u16 lanes, as (x + (x >> 16) + 1) >> 16 with x the
// dividend (exact for every 16-bit v; x stays below 2^31).
QOR_SSE41 inline __m128i Reduce16x4(__m128i v) {
  // For v = 65535, x is 2147483647 and the sum in the next line reaches 2147516415, past the
  // signed range. The shift there must therefore be the logical one; it yields 32768, where an
  // arithmetic shift would give a negative lane.
  const __m128i x = _mm_add_epi32(_mm_slli_epi32(v, 15), _mm_set1_epi32(32767));
  return _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(x, _mm_srli_epi32(x, 16)), _mm_set1_epi32(1)), 16);
}

// Three u16 words at p widened to i32 lanes 0..2, lane 3 zero; reads 8 bytes.
QOR_SSE41 inline __m128i LoadWords3(const uint8_t* p) {
  // The fourth word loaded belongs to the next pixel; the mask clears it so that the pad sample
  // comes out as 0.
  const __m128i w = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  return _mm_and_si128(_mm_cvtepu16_epi32(w), _mm_setr_epi32(-1, -1, -1, 0));
}

template <bool Full>
QOR_SSE41 inline void StoreWordPixel(__m128i v, float* out) {
  // Only 15-bit+1 words need the clip, because Reduce16x4 gives at most 32768. These integers fit
  // a float exactly and the scale is a power of two, so no rounding occurs.
  const __m128i c = Full ? Reduce16x4(v) : _mm_min_epu32(v, _mm_set1_epi32(32768));
  _mm_storeu_ps(out, _mm_mul_ps(_mm_cvtepi32_ps(c), _mm_set1_ps(1.0f / 32768.0f)));
}

template <bool Full>
QOR_SSE41 void UnpackWords(const uint8_t* s, float* out, uint32_t count) {
  uint32_t p = 0;
  // The 8-byte load of a pixel reads 2 bytes of the next one: the last pixel goes alone.
  for (; p + 1 < count; ++p, s += 6, out += 4) StoreWordPixel<Full>(LoadWords3(s), out);
  // The last pixel is copied to an 8-byte buffer so that the load stays inside the source's 6 *
  // count bytes. With count 0 neither the loop nor this branch runs.
  if (p < count) {
    uint8_t last[8] = {};
    std::memcpy(last, s, 6);
    StoreWordPixel<Full>(LoadWords3(last), out);
  }
}

template <bool Clamp>
QOR_SSE41 inline void StoreFloatPixel(__m128 v, float* out) {
  if (Clamp) v = Clamp01x4(v);
  // Lane 3 holds the first float of the next pixel, or buffer padding for the last one, and is
  // replaced by 0. The blend only moves bits, so unclamped samples stay exact.
  _mm_storeu_ps(out, _mm_blend_ps(v, _mm_setzero_ps(), 0x8));
}

template <bool Clamp>
QOR_SSE41 void UnpackFloats(const uint8_t* s, float* out, uint32_t count) {
  uint32_t p = 0;
  // Each load takes 16 bytes for a 12-byte pixel, so this loop stops one pixel early and the last
  // goes through a padded copy.
  for (; p + 1 < count; ++p, s += 12, out += 4) StoreFloatPixel<Clamp>(_mm_loadu_ps(reinterpret_cast<const float*>(s)), out);
  if (p < count) {
    float last[4] = {};
    std::memcpy(last, s, 12);
    StoreFloatPixel<Clamp>(_mm_loadu_ps(last), out);
  }
}

// 32768 - q rounded to 8 bits: the 'CMYK' word of the ink, then 'cmyk'.
QOR_SSE41 inline __m128i InkBytes4(const float* px) {
  // Quantised samples lie in 0..32768, so the difference is never negative and suits the unsigned
  // arithmetic in Round8x4.
  return Round8x4(_mm_sub_epi32(_mm_set1_epi32(32768), Quantize15x4(px)));
}

// The four 8-bit samples of a pixel in lanes 0..3 of i32: 'PRGB' (pad included) or 'CMYK'
// words rounded to 8 bits.
template <bool Ink>
QOR_SSE41 inline __m128i PixelBytes4(const float* px) {
  return Ink ? InkBytes4(px) : Round8x4(Quantize15x4(px));
}

// Four pixels' samples as 16 bytes, and one pixel's as the low 4 bytes of a u32.
template <bool Ink>
QOR_SSE41 inline __m128i FourPixelBytes(const float* in) {
  // The samples are at most 255, so the saturating packs change no value; they narrow the lanes in
  // order, leaving pixel 0 in bytes 0..3 and pixel 3 in bytes 12..15.
  return _mm_packus_epi16(_mm_packus_epi32(PixelBytes4<Ink>(in), PixelBytes4<Ink>(in + 4)),
                          _mm_packus_epi32(PixelBytes4<Ink>(in + 8), PixelBytes4<Ink>(in + 12)));
}
template <bool Ink>
QOR_SSE41 inline uint32_t OnePixelBytes(const float* in) {
  // Only the low four bytes are returned; the zeros here and the repeated w in the second pack
  // merely fill the unused half.
  const __m128i w = _mm_packus_epi32(PixelBytes4<Ink>(in), _mm_setzero_si128());
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(w, w)));
}

// Either form fits 16 unsigned bits, 32768 or 65535 at most, so PackWords can narrow the lanes
// without saturation altering them.
template <bool Full>
QOR_SSE41 inline __m128i Words4(const float* px) {
  return Full ? Widen16x4(Quantize15x4(px)) : Quantize15x4(px);
}

}  // namespace

// At stride 4 the compact argument is ignored and runCount is set to 0, meaning nothing has been
// merged yet. For other strides the scalar kernel receives compact and sets the runs by its own
// rule.
#define QOR_UNPACK_SSE41(name, scalar, body)                                                                   \
  void name(const void* source, UnpackContext* context, uint32_t count, uint32_t stride,                    \
            const UnpackDescriptor* descriptor, uint8_t compact) {                                          \
    if (stride != 4) return scalar(source, context, count, stride, descriptor, compact);                    \
    MXCSRGuard guard;                                                                                        \
    body(static_cast<const uint8_t*>(source), context->samples->data, count);                                \
    context->runCount = 0;                                                                                   \
  }
// The scalar kernel and the template flag must name the same format. A mismatch would compile, and
// the result would then depend on the stride.
QOR_UNPACK_SSE41(UnpackInterleavedRGB16Sse41, UnpackInterleavedRGB16, UnpackWords<false>)
QOR_UNPACK_SSE41(UnpackInterleavedRGB16FullSse41, UnpackInterleavedRGB16Full, UnpackWords<true>)
QOR_UNPACK_SSE41(UnpackInterleavedRGBFloatClampedSse41, UnpackInterleavedRGBFloatClamped, UnpackFloats<true>)
QOR_UNPACK_SSE41(UnpackInterleavedRGBFloatSse41, UnpackInterleavedRGBFloat, UnpackFloats<false>)
#undef QOR_UNPACK_SSE41

QOR_SSE41 void PackInterleavedRGB8Sse41(void* destination, const UnpackContext* context, uint32_t count,
                                        uint32_t stride, const PackDescriptor* descriptor) {
  if (stride != 4) return PackInterleavedRGB8(destination, context, count, stride, descriptor);
  MXCSRGuard guard;
  uint8_t* d = static_cast<uint8_t*>(destination);
  const float* in = context->samples->data;
  // Bytes 3, 7, 11 and 15 are the pad samples; leaving them out closes the four pixels up into 12
  // bytes, and each -1 index yields a zero byte.
  const __m128i drop = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  uint32_t p = 0;
  for (; p + 4 <= count; p += 4, in += 16, d += 12) {
    const __m128i bytes = _mm_shuffle_epi8(FourPixelBytes<false>(in), drop);
    // Eight bytes and then four are stored, exactly the 12 of this group; a 16-byte store could
    // run past the end of the destination.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), bytes);
    const uint32_t tail = static_cast<uint32_t>(_mm_extract_epi32(bytes, 2));
    std::memcpy(d + 8, &tail, 4);
  }
  for (; p < count; ++p, in += 4, d += 3) {
    const uint32_t px = OnePixelBytes<false>(in);
    // Copying three bytes drops the pad, which is the highest byte of the little-endian value.
    std::memcpy(d, &px, 3);
  }
}

QOR_SSE41 void PackInterleavedCMYK8Sse41(void* destination, const UnpackContext* context, uint32_t count,
                                         uint32_t stride, const PackDescriptor* descriptor) {
  if (stride != 4) return PackInterleavedCMYK8(destination, context, count, stride, descriptor);
  MXCSRGuard guard;
  uint8_t* d = static_cast<uint8_t*>(destination);
  const float* in = context->samples->data;
  uint32_t p = 0;
  for (; p + 4 <= count; p += 4, in += 16, d += 16) {
    // All four samples of a pixel are kept, so no shuffle is needed and the 16-byte store matches
    // four pixels exactly.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), FourPixelBytes<true>(in));
  }
  for (; p < count; ++p, in += 4, d += 4) {
    const uint32_t px = OnePixelBytes<true>(in);
    std::memcpy(d, &px, 4);
  }
}

namespace {

template <bool Full>
QOR_SSE41 void PackWords(uint8_t* d, const float* in, uint32_t count) {
  // Picks words 0..2 and 4..6, skipping the pad word of each of the two pixels.
  const __m128i drop = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -1, -1, -1, -1);
  uint32_t p = 0;
  for (; p + 2 <= count; p += 2, in += 8, d += 12) {
    const __m128i w = _mm_shuffle_epi8(_mm_packus_epi32(Words4<Full>(in), Words4<Full>(in + 4)), drop);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), w);
    const uint32_t tail = static_cast<uint32_t>(_mm_extract_epi32(w, 2));
    std::memcpy(d + 8, &tail, 4);
  }
  // An odd count leaves one pixel; its three words are the low six bytes of the 64-bit value, and
  // the pad above them is not written.
  if (p < count) {
    const __m128i w = _mm_packus_epi32(Words4<Full>(in), _mm_setzero_si128());
    const uint64_t px = static_cast<uint64_t>(_mm_cvtsi128_si64(w));
    std::memcpy(d, &px, 6);
  }
}

}  // namespace

// The packers only read the samples, so unlike the unpack macro this one leaves runCount alone.
#define QOR_PACK_WORDS_SSE41(name, scalar, full)                                                      \
  void name(void* destination, const UnpackContext* context, uint32_t count, uint32_t stride,      \
            const PackDescriptor* descriptor) {                                                    \
    if (stride != 4) return scalar(destination, context, count, stride, descriptor);               \
    MXCSRGuard guard;                                                                              \
    PackWords<full>(static_cast<uint8_t*>(destination), context->samples->data, count);            \
  }
QOR_PACK_WORDS_SSE41(PackInterleavedRGB16Sse41, PackInterleavedRGB16, false)
QOR_PACK_WORDS_SSE41(PackInterleavedRGB16FullSse41, PackInterleavedRGB16Full, true)
#undef QOR_PACK_WORDS_SSE41

QOR_SSE41 void PackInterleavedRGBFloatSse41(void* destination, const UnpackContext* context, uint32_t count,
                                            uint32_t stride, const PackDescriptor* descriptor) {
  if (stride != 4) return PackInterleavedRGBFloat(destination, context, count, stride, descriptor);
  float* d = static_cast<float*>(destination);
  const float* in = context->samples->data;
  uint32_t p = 0;
  // Four 4-float pixels become twelve floats: moves only, the bits stay.
  for (; p + 4 <= count; p += 4, in += 16, d += 12) {
    // With pixels a, b, c and e the output is a0 a1 a2 b0, b1 b2 c0 c1, c2 e0 e1 e2; the fourth
    // float of each is dropped. The three stores cover exactly the 48 bytes of four packed pixels.
    const __m128 a = _mm_loadu_ps(in), b = _mm_loadu_ps(in + 4), c = _mm_loadu_ps(in + 8), e = _mm_loadu_ps(in + 12);
    _mm_storeu_ps(d, _mm_blend_ps(a, _mm_shuffle_ps(b, b, _MM_SHUFFLE(0, 0, 0, 0)), 0x8));
    _mm_storeu_ps(d + 4, _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 0, 2, 1)));
    // Shifting by four bytes moves e0..e2 up to lanes 1..3 and frees lane 0 for c2, pushing out
    // the pad.
    const __m128 shifted = _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(e), 4));
    _mm_storeu_ps(d + 8, _mm_blend_ps(shifted, _mm_shuffle_ps(c, c, _MM_SHUFFLE(2, 2, 2, 2)), 0x1));
  }
  // The up to three pixels left are copied 12 bytes at a time, since a four-float store would
  // write beyond the last one.
  for (; p < count; ++p, in += 4, d += 3) std::memcpy(d, in, 3 * sizeof(float));
}

#endif
