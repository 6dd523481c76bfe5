#pragma once
// Fixed-point pieces shared by the optimized-transform kernels: grid positions, the rounded
// blend step, the Lab/XYZ ends with their L* tables, and the one-pixel cache.

#include <array>
#include <cstdint>
#include <cstring>

#include "kernels/fixed_point.h"

// Inverse L* on 32 steps of the 15-bit+1 L* scale (1334 entries) and L* of luminance on
// 32 steps of 1/32768 (2049 entries, luminance 0..2).
extern const std::array<uint16_t, 1334> kLStarToXYZTable;
extern const std::array<uint16_t, 2049> kXYZToLStarTable;

// A position along an axis in 1/32768 of a cell: cell index and 15-bit fraction.
struct GridPos {
  int32_t cell;
  int32_t fraction;
};
constexpr GridPos PosAt(uint32_t p) {
  return {static_cast<int32_t>(p >> 15), static_cast<int32_t>(p & 0x7FFFu)};
}

// a + (((b - a) f + 16384) >> 15), flooring shift.
constexpr int32_t Blend15(int32_t a, int32_t b, int32_t f) { return a + (((b - a) * f + 16384) >> 15); }

// U(x): luminance (32768 = white) of a 15-bit+1 L* value, interpolated in the inverse table.
inline uint32_t LStarToLuminance(int32_t x) {
  if (x < 1) return 0;
  if (x >= 42656) return 65535;
  const int32_t i = x >> 5;
  const int32_t lo = kLStarToXYZTable[i], hi = kLStarToXYZTable[i + 1];
  return static_cast<uint32_t>(lo + (((hi - lo) * (x & 31) + 16) >> 5));
}

// 8-bit L, a, b (128 as zero) to flat XYZ, 32768 = the white's component.
inline void LabToXYZBackEnd(uint32_t l8, uint32_t a8, uint32_t b8, uint32_t xyz[3]) {
  const int32_t l15 = static_cast<int32_t>(Widen8(l8));
  const int32_t da = (static_cast<int32_t>(a8) * 19462 - 2491008) >> 8;
  const int32_t db = (static_cast<int32_t>(b8) * 24327 - 3113792) >> 7;
  xyz[0] = LStarToLuminance(l15 + da);
  xyz[1] = LStarToLuminance(l15);
  xyz[2] = LStarToLuminance(l15 - db);
}

// T(v): 15-bit+1 L* of a luminance 0..65535 (32768 = white).
inline int32_t LuminanceToLStar(uint32_t v) {
  const uint32_t i = v >> 5;
  const int32_t lo = kXYZToLStarTable[i], hi = kXYZToLStarTable[i + 1];
  return lo + (((hi - lo) * static_cast<int32_t>(v & 31) + 16) >> 5);
}

constexpr int32_t Clamp32768(int32_t v) { return v < 0 ? 0 : (v > 32768 ? 32768 : v); }

// Flat XYZ u16 to 15-bit+1 L, a, b ('PLAB' scale: 16384 is zero for a and b).
inline void XYZToLabFrontEnd(uint32_t x, uint32_t y, uint32_t z, int32_t lab[3]) {
  const int32_t tx = LuminanceToLStar(x), ty = LuminanceToLStar(y), tz = LuminanceToLStar(z);
  lab[0] = ty < 32768 ? ty : 32768;
  lab[1] = Clamp32768((((tx - ty) * 27586 + 8192) >> 14) + 16384);
  lab[2] = Clamp32768((((ty - tz) * 22069 + 16384) >> 15) + 16384);
}

// What the one-pixel cache compares: nothing, source bytes 1..3, the whole 32-bit pixel, or
// the X, Y, Z words of a 'PXYZ' pixel.
enum class CacheKey : uint8_t { kNone, kBytes123, kWhole32, kXYZ };

template <CacheKey kKey>
inline uint64_t CacheKeyOf(const uint8_t* p) {
  if constexpr (kKey == CacheKey::kXYZ) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v & ~uint64_t{0xFFFF};  // u16 positions 1..3 (little-endian)
  } else {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return kKey == CacheKey::kBytes123 ? (v & 0xFFFFFF00u) : v;
  }
}

// Runs compute(in, out) over count pixels; a pixel whose key equals the previous pixel's copies
// the previous destination pixel whole instead. The first pixel is always computed.
template <CacheKey kKey, uint32_t kIn, uint32_t kOut, typename Compute>
inline void RunPixels(const void* source, void* destination, uint32_t count, Compute&& compute) {
  const auto* in = static_cast<const uint8_t*>(source);
  auto* out = static_cast<uint8_t*>(destination);
  if (count == 0) return;
  if constexpr (kKey == CacheKey::kNone) {
    for (uint32_t i = 0; i < count; ++i, in += kIn, out += kOut) compute(in, out);
  } else {
    uint64_t previous = ~CacheKeyOf<kKey>(in);
    for (uint32_t i = 0; i < count; ++i, in += kIn, out += kOut) {
      const uint64_t key = CacheKeyOf<kKey>(in);
      if (key == previous) {
        std::memcpy(out, out - kOut, kOut);
        continue;
      }
      previous = key;
      compute(in, out);
    }
  }
}
