// Pack kernels. Quantisation is single precision: trunc(clamp01(x) * scale + 0.5).

#include "kernels/pack_kernels.h"

#include <cstddef>
#include <cstring>

#include "kernels/color_counts.h"
#include "kernels/fixed_point.h"
#include "kernels/unaligned.h"
#include "runtime/mxcsr_guard.h"

namespace {

inline uint32_t Quantize15(float x) { return static_cast<uint32_t>(Clamp01(x) * 32768.0f + 0.5f); }
inline uint32_t Quantize16(float x) { return static_cast<uint32_t>(Clamp01(x) * 65535.0f + 0.5f); }
inline uint32_t QuantizeLabAB(float x) {
  const uint32_t q = static_cast<uint32_t>(Clamp01(x) * 65792.0f + 0.5f);
  return q > 65535u ? 65535u : q;
}

// Internal XYZ (PCS * 32768/65535) back to the PCS value.
constexpr float kInternalToXYZ = 65535.0f / 32768.0f;

// N words per pixel, First pad words (written 0) before them.
template <uint32_t N, uint32_t First, typename Quantize>
void PackWords(void* destination, const UnpackContext* context, uint32_t count, uint32_t stride, Quantize q) {
  MXCSRGuard guard;
  uint8_t* d = static_cast<uint8_t*>(destination);
  const float* in = context->samples->data;
  for (uint32_t p = 0; p < count; ++p, d += 2 * (N + First)) {
    const float* px = in + static_cast<size_t>(p) * stride;
    if constexpr (First) StoreU16(d, 0);
    for (uint32_t c = 0; c < N; ++c) StoreU16(d + 2 * (First + c), q(px[c]));
  }
}

// Pad word 0 and three words quantised on the given scale. When the chunk was compacted,
// walks the runs instead of the pixels: each run's sample pixel is quantised once and
// written counter + 1 times. Never writes more than count pixels, whatever the run
// counters say.
void PackPadded3Runs(void* destination, const UnpackContext* context, uint32_t count, uint32_t stride, float scale) {
  auto q = [scale](float x) { return static_cast<uint32_t>(Clamp01(x) * scale + 0.5f); };
  const uint32_t runs = context->runCount;
  if (runs == count) {
    PackWords<3, 1>(destination, context, count, stride, q);
    return;
  }
  MXCSRGuard guard;
  uint8_t* d = static_cast<uint8_t*>(destination);
  const float* in = context->samples->data;
  const uint8_t* counters = context->runCounts;
  uint32_t left = count;
  for (uint32_t r = 0; r < runs && left != 0; ++r) {
    const float* px = in + static_cast<size_t>(r) * stride;
    uint8_t pixel[8];
    StoreU16(pixel, 0);
    StoreU16(pixel + 2, q(px[0]));
    StoreU16(pixel + 4, q(px[1]));
    StoreU16(pixel + 6, q(px[2]));
    uint32_t n = uint32_t{counters[r]} + 1;
    if (n > left) n = left;
    for (uint32_t i = 0; i < n; ++i, d += 8) std::memcpy(d, pixel, 8);
    left -= n;
  }
}

// 16-byte records: N full-range words of x0..x(N-1) (Lab: a and b on the 65792 scale),
// zero words up to word 3, bytes 8..15 untouched.
template <uint32_t N, bool Lab>
void PackRecord(void* destination, const UnpackContext* context, uint32_t count, uint32_t stride) {
  MXCSRGuard guard;
  uint8_t* d = static_cast<uint8_t*>(destination);
  const float* in = context->samples->data;
  for (uint32_t p = 0; p < count; ++p, d += 16) {
    const float* px = in + static_cast<size_t>(p) * stride;
    for (uint32_t c = 0; c < 4; ++c) {
      uint32_t w = 0;
      if (c < N) w = (Lab && c != 0) ? QuantizeLabAB(px[c]) : Quantize16(px[c]);
      StoreU16(d + 2 * c, w);
    }
  }
}

// Floats: N values after First pad floats (written 0), copied bit for bit or scaled from
// internal XYZ to the PCS value without a clamp.
template <uint32_t N, uint32_t First, bool ScaleXYZ>
void PackFloats(void* destination, const UnpackContext* context, uint32_t count, uint32_t stride) {
  MXCSRGuard guard;
  uint8_t* d = static_cast<uint8_t*>(destination);
  const float* in = context->samples->data;
  for (uint32_t p = 0; p < count; ++p, d += 4 * (N + First)) {
    const float* px = in + static_cast<size_t>(p) * stride;
    if constexpr (First) StoreF32(d, 0.0f);
    for (uint32_t c = 0; c < N; ++c) {
      if constexpr (ScaleXYZ) {
        StoreF32(d + 4 * (First + c), px[c] * kInternalToXYZ);
      } else {
        std::memcpy(d + 4 * (First + c), px + c, sizeof(float));
      }
    }
  }
}

}  // namespace

void PackGray16(void* destination, const UnpackContext* context, uint32_t count, uint32_t stride) {
  PackWords<1, 0>(destination, context, count, stride, Quantize15);
}
void Pack2Color16(void* destination, const UnpackContext* context, uint32_t count, uint32_t stride) {
  PackWords<2, 0>(destination, context, count, stride, Quantize15);
}
void PackPRGB16(void* destination, const UnpackContext* context, uint32_t count, uint32_t stride) {
  PackPadded3Runs(destination, context, count, stride, 32768.0f);
}
void Pack4Color16(void* destination, const UnpackContext* context, uint32_t count, uint32_t stride) {
  PackWords<4, 0>(destination, context, count, stride, Quantize15);
}

#define QOR_PACK_NCLR(n)                                                                          \
  void Pack##n##Color16(void* destination, const UnpackContext* context, uint32_t count,       \
                          uint32_t stride) {                                                     \
    PackWords<n, 0>(destination, context, count, stride, Quantize15);                            \
  }
QOR_FOR_EACH_COLOR_COUNT(QOR_PACK_NCLR)
#undef QOR_PACK_NCLR

// 'CMYK' stores the complement of the ink.
void PackCMYKInk16(void* destination, const UnpackContext* context, uint32_t count, uint32_t stride) {
  PackWords<4, 0>(destination, context, count, stride, [](float x) { return 32768u - Quantize15(x); });
}

// Internal XYZ to 'PXYZ' words: full range of the internal value.
void PackPXYZ16(void* destination, const UnpackContext* context, uint32_t count, uint32_t stride) {
  PackPadded3Runs(destination, context, count, stride, 65535.0f);
}

void PackGrayFloat(void* destination, const UnpackContext* context, uint32_t count, uint32_t stride) {
  PackFloats<1, 0, false>(destination, context, count, stride);
}
void PackRGBFloat(void* destination, const UnpackContext* context, uint32_t count, uint32_t stride) {
  PackFloats<3, 1, false>(destination, context, count, stride);
}
void PackXYZFloat(void* destination, const UnpackContext* context, uint32_t count, uint32_t stride) {
  PackFloats<3, 1, true>(destination, context, count, stride);
}

void PackGrayRecord(void* destination, const UnpackContext* context, uint32_t count, uint32_t stride) {
  PackRecord<1, false>(destination, context, count, stride);
}
void Pack3ColorRecord(void* destination, const UnpackContext* context, uint32_t count, uint32_t stride) {
  PackRecord<3, false>(destination, context, count, stride);
}
void Pack4ColorRecord(void* destination, const UnpackContext* context, uint32_t count, uint32_t stride) {
  PackRecord<4, false>(destination, context, count, stride);
}
void PackLabRecord(void* destination, const UnpackContext* context, uint32_t count, uint32_t stride) {
  PackRecord<3, true>(destination, context, count, stride);
}
