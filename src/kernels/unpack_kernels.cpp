// Unpack kernels for 15-bit+1, 'PXYZ', float and colour-record pixels.

#include "kernels/unpack_kernels.h"

#include <cstring>

#include "kernels/color_counts.h"
#include "kernels/fixed_point.h"
#include "kernels/unaligned.h"
#include "kernels/unpack_common.h"
#include "runtime/mxcsr_guard.h"

using unpack_detail::UnpackCompacted3;
using unpack_detail::UnpackPixels;

namespace {

// Each kernel turns packed source pixels into floats in context->samples, with pixel p starting at
// float p * stride. Most of them supply just a small lambda that locates and scales one sample,
// while UnpackPixels runs the loops and clears unused floats. UnpackRGBFloat copies whole pixels
// instead, and UnpackPRGB16 can hand its pixels to UnpackCompacted3, which stores runs and their
// repeat counters. UnpackPRGB16 is also the one kernel here that sets context->runCount; the
// others ignore the compact argument.
constexpr float kScale15 = 1.0f / 32768.0f;
// Despite the rounded reciprocal, word 65535 times this factor still rounds to exactly 1.0 in
// float.
constexpr float kInv65535 = static_cast<float>(1.0 / 65535.0);
constexpr float kInv65792 = static_cast<float>(1.0 / 65792.0);
// Internal XYZ is the PCS value * 32768/65535; 'fXYZ' holds the PCS value itself.
constexpr float kXYZMax = 65535.0f / 32768.0f;
// A float PCS value of 1.0 becomes about 0.500008, the same level UnpackPXYZ16 gives for word
// 32768.
constexpr float kXYZToInternal = static_cast<float>(32768.0 / 65535.0);

// Clipping comes before scaling, so words that clip to the same value also compare equal in a run.
// The scale is a power of two and adds no rounding: a clipped 16384 gives exactly 0.5.
inline float Word15(const uint8_t* p) { return static_cast<float>(Clip15(LoadU16(p))) * kScale15; }

// N 15-bit+1 words per pixel after First pad words.
template <uint32_t N, uint32_t First = 0>
void UnpackWords15(const void* source, UnpackContext* context, uint32_t count, uint32_t stride) {
  MXCSRGuard guard;
  const uint8_t* s = static_cast<const uint8_t*>(source);
  // With N = 5 and no pad, channel 3 of pixel 2 is word 13, at byte 26. The size_t cast keeps the
  // offset from wrapping at 32 bits.
  UnpackPixels<N>(context->samples->data, count, stride, [&](uint32_t p, uint32_t c) {
    return Word15(s + (static_cast<size_t>(p) * (N + First) + First + c) * 2);
  });
}

// 16-byte colour records of full-range words.
template <uint32_t N>
void UnpackRecord(const void* source, UnpackContext* context, uint32_t count, uint32_t stride) {
  MXCSRGuard guard;
  const uint8_t* s = static_cast<const uint8_t*>(source);
  // The step is 16 bytes whatever N is, and words after the first N are skipped: channel 1 of
  // pixel 2 is at byte 34.
  UnpackPixels<N>(context->samples->data, count, stride, [&](uint32_t p, uint32_t c) {
    return static_cast<float>(LoadU16(s + static_cast<size_t>(p) * 16 + 2 * c)) * kInv65535;
  });
}

}  // namespace

void UnpackGray16(const void* source, UnpackContext* context, uint32_t count, uint32_t stride, uint8_t) {
  UnpackWords15<1>(source, context, count, stride);
}

// At stride 4, floats 2 and 3 of each pixel keep what they held before.
void Unpack2Color16(const void* source, UnpackContext* context, uint32_t count, uint32_t stride, uint8_t) {
  UnpackWords15<2>(source, context, count, stride);
}

// Pad word first, then three words; compacts runs of equal clipped samples.
void UnpackPRGB16(const void* source, UnpackContext* context, uint32_t count, uint32_t stride, uint8_t compact) {
  MXCSRGuard guard;
  const uint8_t* s = static_cast<const uint8_t*>(source);
  float* out = context->samples->data;
  // UnpackCompacted3 writes four floats per run, so it fits stride 4 alone; a single pixel has
  // nothing to merge.
  if (compact && count >= 2 && stride == 4) {
    // Pixels A A A B leave two packed pixels, the counters 2 and 0, and a runCount of 2.
    context->runCount = UnpackCompacted3(out, context->runCounts, count, [&](uint32_t p, float* v) {
      const uint8_t* px = s + static_cast<size_t>(p) * 8;
      v[0] = Word15(px + 2);
      v[1] = Word15(px + 4);
      v[2] = Word15(px + 6);
    });
    return;
  }
  UnpackPixels<3>(out, count, stride,
                  [&](uint32_t p, uint32_t c) { return Word15(s + static_cast<size_t>(p) * 8 + 2 + 2 * c); });
  // Without merging, a compact request reports one run per pixel and a plain request reports 0, so
  // a runCount from an earlier chunk does not linger.
  context->runCount = compact ? count : 0;
}

void Unpack4Color16(const void* source, UnpackContext* context, uint32_t count, uint32_t stride, uint8_t) {
  UnpackWords15<4>(source, context, count, stride);
}

// n is pasted into the function name, so it must be a plain literal that matches a declaration in
// the header.
#define QOR_UNPACK_NCLR(n)                                                                           \
  void Unpack##n##Color16(const void* source, UnpackContext* context, uint32_t count, uint32_t stride, \
                          uint8_t) {                                                                \
    UnpackWords15<n>(source, context, count, stride);                                               \
  }
QOR_FOR_EACH_COLOR_COUNT(QOR_UNPACK_NCLR)
#undef QOR_UNPACK_NCLR

// 'CMYK' holds the complement of the ink.
void UnpackCMYKInk16(const void* source, UnpackContext* context, uint32_t count, uint32_t stride, uint8_t) {
  MXCSRGuard guard;
  const uint8_t* s = static_cast<const uint8_t*>(source);
  // The complement is taken in integers, before any rounding: a clipped 24576 leaves 8192, or 0.25
  // ink, and word 0 gives full ink. The subtraction is unsigned and relies on Clip15 returning at
  // most 32768.
  UnpackPixels<4>(context->samples->data, count, stride, [&](uint32_t p, uint32_t c) {
    return static_cast<float>(32768u - Clip15(LoadU16(s + static_cast<size_t>(p) * 8 + 2 * c))) * kScale15;
  });
}

// 'PXYZ' words (32768 = PCS 1.0) become the internal encoding by v / 65535.
void UnpackPXYZ16(const void* source, UnpackContext* context, uint32_t count, uint32_t stride, uint8_t) {
  MXCSRGuard guard;
  const uint8_t* s = static_cast<const uint8_t*>(source);
  // Words above 32768 are not clipped here, since the encoding has room up to 65535, which becomes
  // 1.0. The extra 2 bytes skip the pad word.
  UnpackPixels<3>(context->samples->data, count, stride, [&](uint32_t p, uint32_t c) {
    return static_cast<float>(LoadU16(s + static_cast<size_t>(p) * 8 + 2 + 2 * c)) * kInv65535;
  });
}

void UnpackGrayFloatClamped(const void* source, UnpackContext* context, uint32_t count, uint32_t stride, uint8_t) {
  MXCSRGuard guard;
  const uint8_t* s = static_cast<const uint8_t*>(source);
  // Gray floats are packed 4 bytes apart with no pad, unlike the 16-byte colour pixels.
  UnpackPixels<1>(context->samples->data, count, stride,
                  [&](uint32_t p, uint32_t) { return Clamp01(LoadF32(s + static_cast<size_t>(p) * 4)); });
}

void UnpackRGBFloatClamped(const void* source, UnpackContext* context, uint32_t count, uint32_t stride, uint8_t) {
  MXCSRGuard guard;
  const uint8_t* s = static_cast<const uint8_t*>(source);
  // The pad float comes first: channel 2 of pixel 1 is at byte 16 + 4 + 8 = 28.
  UnpackPixels<3>(context->samples->data, count, stride, [&](uint32_t p, uint32_t c) {
    return Clamp01(LoadF32(s + static_cast<size_t>(p) * 16 + 4 + 4 * c));
  });
}

void UnpackXYZFloatClamped(const void* source, UnpackContext* context, uint32_t count, uint32_t stride, uint8_t) {
  MXCSRGuard guard;
  const uint8_t* s = static_cast<const uint8_t*>(source);
  UnpackPixels<3>(context->samples->data, count, stride, [&](uint32_t p, uint32_t c) {
    float v = LoadF32(s + static_cast<size_t>(p) * 16 + 4 + 4 * c);
    v = v > 0.0f ? v : 0.0f;  // a NaN becomes 0
    v = v < kXYZMax ? v : kXYZMax;
    // The limits are in PCS units, so they must precede this scaling: 3.0 is cut to about 1.99997
    // and then becomes about 1.0.
    return v * kXYZToInternal;
  });
}

// Kinds 58 and 59 keep over-range values bit for bit; nothing is computed.
void UnpackGrayFloat(const void* source, UnpackContext* context, uint32_t count, uint32_t stride, uint8_t) {
  // No MXCSRGuard is needed, because plain loads and stores do not depend on the rounding or
  // denormal modes.
  const uint8_t* s = static_cast<const uint8_t*>(source);
  UnpackPixels<1>(context->samples->data, count, stride,
                  [&](uint32_t p, uint32_t) { return LoadF32(s + static_cast<size_t>(p) * 4); });
}

void UnpackRGBFloat(const void* source, UnpackContext* context, uint32_t count, uint32_t stride, uint8_t) {
  const uint8_t* s = static_cast<const uint8_t*>(source);
  float* out = context->samples->data;
  // Repeats the clearing rule of UnpackPixels by hand, since the three channels are copied as one
  // 12-byte block.
  if (stride != 4) std::memset(out, 0, static_cast<size_t>(count) * stride * sizeof(float));
  for (uint32_t p = 0; p < count; ++p) {
    float* px = out + static_cast<size_t>(p) * stride;
    std::memcpy(px, s + static_cast<size_t>(p) * 16 + 4, 3 * sizeof(float));
    if (stride == 4) px[3] = 0.0f;
  }
}

void UnpackXYZFloat(const void* source, UnpackContext* context, uint32_t count, uint32_t stride, uint8_t) {
  MXCSRGuard guard;
  const uint8_t* s = static_cast<const uint8_t*>(source);
  // With no limits applied, negative values stay negative and 3.0 becomes about 1.50002.
  UnpackPixels<3>(context->samples->data, count, stride, [&](uint32_t p, uint32_t c) {
    return LoadF32(s + static_cast<size_t>(p) * 16 + 4 + 4 * c) * kXYZToInternal;
  });
}

void UnpackGrayRecord(const void* source, UnpackContext* context, uint32_t count, uint32_t stride, uint8_t) {
  UnpackRecord<1>(source, context, count, stride);
}

void Unpack3ColorRecord(const void* source, UnpackContext* context, uint32_t count, uint32_t stride, uint8_t) {
  UnpackRecord<3>(source, context, count, stride);
}

// Four channels fill a stride-4 pixel completely, so no float is left to clear.
void Unpack4ColorRecord(const void* source, UnpackContext* context, uint32_t count, uint32_t stride, uint8_t) {
  UnpackRecord<4>(source, context, count, stride);
}

// Lab record: L full range, a and b on a 65792 scale.
void UnpackLabRecord(const void* source, UnpackContext* context, uint32_t count, uint32_t stride, uint8_t) {
  MXCSRGuard guard;
  const uint8_t* s = static_cast<const uint8_t*>(source);
  // The first word is divided by 65535 and the other two by 65792, which puts their midpoint word
  // 32896 at 0.5.
  UnpackPixels<3>(context->samples->data, count, stride, [&](uint32_t p, uint32_t c) {
    return static_cast<float>(LoadU16(s + static_cast<size_t>(p) * 16 + 2 * c)) * (c == 0 ? kInv65535 : kInv65792);
  });
}
