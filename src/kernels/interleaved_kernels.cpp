/*
 * Scalar conversion between packed three- or four-sample pixels and the float samples of an
 * UnpackContext, plus the choice between these kernels and the SSE4.1 ones. The integer unpackers
 * fill context->samples through UnpackThree, which spaces pixels stride floats apart and sets
 * runCount. The integer packers read such samples back through PackSamplesWith, which quantises
 * each to 0..32768 before a small lambda writes it in the destination's format. The float kernels
 * bypass both helpers. The SSE4.1 variants hand strides other than 4 to the scalar kernels here,
 * so the two sets must keep giving equal results.
 */
#include "kernels/interleaved_kernels.h"

#include <cstddef>
#include <cstring>

#include "kernels/cpu_features.h"
#include "kernels/fixed_point.h"
#include "kernels/unaligned.h"
#include "kernels/unpack_common.h"
#include "runtime/mxcsr_guard.h"

using unpack_detail::UnpackCompacted3;
using unpack_detail::UnpackPixels;

namespace {

constexpr float kScale15 = 1.0f / 32768.0f;

// Three samples per pixel; fetch(p, v) reads pixel p. Compacts like the padded kinds 25 and
// 40: runs of equal values are collapsed while unpacking.
template <typename Fetch>
void UnpackThree(UnpackContext* context, uint32_t count, uint32_t stride, uint8_t compact, Fetch fetch) {
  float* out = context->samples->data;
  // Merging runs needs at least two pixels and the four-float layout; other cases take the plain
  // loop below.
  if (compact && count >= 2 && stride == 4) {
    context->runCount = UnpackCompacted3(out, context->runCounts, count, fetch);
    return;
  }
  // fetch writes only three floats, so the rest of a wider pixel is cleared beforehand; at stride
  // 4 the loop zeroes the one spare float itself. The stride must be at least 3, or neighbouring
  // pixels would overlap.
  if (stride != 4) std::memset(out, 0, static_cast<size_t>(count) * stride * sizeof(float));
  for (uint32_t p = 0; p < count; ++p) {
    float* px = out + static_cast<size_t>(p) * stride;
    fetch(p, px);
    if (stride == 4) px[3] = 0.0f;
  }
  // Nothing was merged on this path, so a compact request reports as many runs as pixels, and 0
  // stands for no compaction.
  context->runCount = compact ? count : 0;
}

// A full-range 65535 is first reduced to 32768 and so becomes 1.0. A 15-bit+1 word is used as it
// is, except that one above 32768, such as 40000, is clipped and also gives 1.0.
template <bool Full>
inline float Word(const uint8_t* p) {
  const uint32_t v = LoadU16(p);
  return static_cast<float>(Clip15(Full ? Reduce16(v) : v)) * kScale15;
}

template <bool Full>
void UnpackWords(const void* source, UnpackContext* context, uint32_t count, uint32_t stride, uint8_t compact) {
  MXCSRGuard guard;
  const uint8_t* s = static_cast<const uint8_t*>(source);
  UnpackThree(context, count, stride, compact, [&](uint32_t p, float* v) {
    // Offsets are in bytes, two per word: pixel 2 starts at byte 12.
    const uint8_t* px = s + static_cast<size_t>(p) * 6;
    v[0] = Word<Full>(px);
    v[1] = Word<Full>(px + 2);
    v[2] = Word<Full>(px + 4);
  });
}

// Rounds to the nearest step by truncating after adding 0.5: 0.5 gives 16384 and 1.0 gives 32768.
// Clamping must come first, since converting a negative or too large float to uint32_t is
// undefined.
inline uint32_t Quantize15(float x) { return static_cast<uint32_t>(Clamp01(x) * 32768.0f + 0.5f); }

// N samples per pixel, each the 15-bit+1 quantisation of a float mapped by word().
template <uint32_t N, size_t Bytes, typename Put>
void PackSamplesWith(void* destination, const UnpackContext* context, uint32_t count, uint32_t stride, Put put) {
  MXCSRGuard guard;
  uint8_t* d = static_cast<uint8_t*>(destination);
  const float* in = context->samples->data;
  // The destination is tightly packed while the samples are stride floats apart, so the two
  // advance separately. The stride must be at least N; with N = 3 and stride 4 the fourth float is
  // skipped.
  for (uint32_t p = 0; p < count; ++p, d += N * Bytes) {
    const float* px = in + static_cast<size_t>(p) * stride;
    for (uint32_t c = 0; c < N; ++c) put(d + c * Bytes, Quantize15(px[c]));
  }
}

}  // namespace

void UnpackInterleavedRGB8(const void* source, UnpackContext* context, uint32_t count, uint32_t stride,
                           const UnpackDescriptor* descriptor, uint8_t compact) {
  const uint8_t* s = static_cast<const uint8_t*>(source);
  const float* t0 = descriptor->tables[0];
  const float* t1 = descriptor->tables[1];
  const float* t2 = descriptor->tables[2];
  UnpackThree(context, count, stride, compact, [&](uint32_t p, float* v) {
    const uint8_t* px = s + static_cast<size_t>(p) * 3;
    // Each channel has its own table, indexed directly by the byte, so a table must cover indices
    // 0 to 255.
    v[0] = t0[px[0]];
    v[1] = t1[px[1]];
    v[2] = t2[px[2]];
  });
}

void UnpackInterleavedRGB16(const void* source, UnpackContext* context, uint32_t count, uint32_t stride,
                            const UnpackDescriptor*, uint8_t compact) {
  UnpackWords<false>(source, context, count, stride, compact);
}

void UnpackInterleavedRGB16Full(const void* source, UnpackContext* context, uint32_t count, uint32_t stride,
                                const UnpackDescriptor*, uint8_t compact) {
  UnpackWords<true>(source, context, count, stride, compact);
}

// The float kinds do not compact while unpacking; the pipeline compacts after them.
void UnpackInterleavedRGBFloatClamped(const void* source, UnpackContext* context, uint32_t count, uint32_t stride,
                                      const UnpackDescriptor*, uint8_t) {
  MXCSRGuard guard;
  const uint8_t* s = static_cast<const uint8_t*>(source);
  // The byte offset counts whole floats: channel 1 of pixel 2 is read at (2 * 3 + 1) * 4 = 28.
  UnpackPixels<3>(context->samples->data, count, stride,
                  [&](uint32_t p, uint32_t c) { return Clamp01(LoadF32(s + (static_cast<size_t>(p) * 3 + c) * 4)); });
}

void UnpackInterleavedRGBFloat(const void* source, UnpackContext* context, uint32_t count, uint32_t stride,
                               const UnpackDescriptor*, uint8_t) {
  const uint8_t* s = static_cast<const uint8_t*>(source);
  float* out = context->samples->data;
  if (stride != 4) std::memset(out, 0, static_cast<size_t>(count) * stride * sizeof(float));
  for (uint32_t p = 0; p < count; ++p) {
    float* px = out + static_cast<size_t>(p) * stride;
    // A byte copy keeps out-of-range values and NaN payloads as they are, which arithmetic or
    // clamping might not.
    std::memcpy(px, s + static_cast<size_t>(p) * 12, 3 * sizeof(float));
    if (stride == 4) px[3] = 0.0f;
  }
}

void PackInterleavedRGB8(void* destination, const UnpackContext* context, uint32_t count, uint32_t stride,
                         const PackDescriptor*) {
  PackSamplesWith<3, 1>(destination, context, count, stride,
                        [](uint8_t* at, uint32_t q) { *at = static_cast<uint8_t>(Round8(q)); });
}

void PackInterleavedCMYK8(void* destination, const UnpackContext* context, uint32_t count, uint32_t stride,
                          const PackDescriptor*) {
  // The complement is taken before rounding, and the order matters: q = 16384 gives 128 here,
  // while 255 - Round8(q) would give 127. As q is at most 32768, the subtraction cannot wrap.
  PackSamplesWith<4, 1>(destination, context, count, stride,
                        [](uint8_t* at, uint32_t q) { *at = static_cast<uint8_t>(Round8(32768u - q)); });
}

void PackInterleavedRGB16(void* destination, const UnpackContext* context, uint32_t count, uint32_t stride,
                          const PackDescriptor*) {
  PackSamplesWith<3, 2>(destination, context, count, stride, [](uint8_t* at, uint32_t q) { StoreU16(at, q); });
}

void PackInterleavedRGB16Full(void* destination, const UnpackContext* context, uint32_t count, uint32_t stride,
                              const PackDescriptor*) {
  // Widening stretches 0..32768 over the whole word: 16384 becomes 32768 and 32768 becomes 65535.
  PackSamplesWith<3, 2>(destination, context, count, stride,
                        [](uint8_t* at, uint32_t q) { StoreU16(at, Widen16(q)); });
}

void PackInterleavedRGBFloat(void* destination, const UnpackContext* context, uint32_t count, uint32_t stride,
                             const PackDescriptor*) {
  uint8_t* d = static_cast<uint8_t*>(destination);
  const float* in = context->samples->data;
  for (uint32_t p = 0; p < count; ++p, d += 12) std::memcpy(d, in + static_cast<size_t>(p) * stride, 3 * sizeof(float));
}

InterleavedKernels ChooseInterleavedKernels() {
  // The initialisers follow the field order of InterleavedKernels. Kernels of one direction share
  // a type, so a swapped pair would still compile.
  InterleavedKernels k{UnpackInterleavedRGB8, UnpackInterleavedRGB16,        UnpackInterleavedRGB16Full,
                       UnpackInterleavedRGBFloatClamped, UnpackInterleavedRGBFloat, PackInterleavedRGB8,
                       PackInterleavedCMYK8,  PackInterleavedRGB16,          PackInterleavedRGB16Full,
                       PackInterleavedRGBFloat};
#if defined(__x86_64__)
  // unpackRGB8 is not replaced, so it stays scalar and can still compact while unpacking, unlike
  // the variants set here.
  if (CpuFeatureUsable(CpuFeature::kSse41)) {
    k.unpackRGB16 = UnpackInterleavedRGB16Sse41;
    k.unpackRGB16Full = UnpackInterleavedRGB16FullSse41;
    k.unpackRGBFloatClamped = UnpackInterleavedRGBFloatClampedSse41;
    k.unpackRGBFloat = UnpackInterleavedRGBFloatSse41;
    k.packRGB8 = PackInterleavedRGB8Sse41;
    k.packCMYK8 = PackInterleavedCMYK8Sse41;
    k.packRGB16 = PackInterleavedRGB16Sse41;
    k.packRGB16Full = PackInterleavedRGB16FullSse41;
    k.packRGBFloat = PackInterleavedRGBFloatSse41;
  }
#endif
  return k;
}
