#pragma once
// The pixel loop of the AVX2 optimized kernels: groups of eight pixels, with the scalar
// kernels' one-pixel cache. A group with at most two pixels that do not repeat the one before
// goes pixel by pixel; otherwise G::Group computes and writes the pixels that do not repeat,
// and the repeated ones then copy the pixel before them, in order. The tail goes pixel by
// pixel (G::Pixel is the scalar kernel's pixel).

#if defined(__x86_64__)
#include <cstdint>
#include <cstring>

#include "kernels/optimized_kernel_math.h"

namespace optimized_kernels {

inline constexpr uint32_t kGroupLanes = 8;
inline constexpr uint32_t kFewLanes = 2;  // groups with this few pixels to compute go one by one

template <typename G>
__attribute__((target("avx2"))) void RunGroupsAvx2(const void* source, void* destination, uint32_t count,
                                                   const typename G::Block& b, int32_t threshold) {
  if (count == 0) return;
  const auto* in = static_cast<const uint8_t*>(source);
  auto* out = static_cast<uint8_t*>(destination);
  constexpr bool kCached = G::kKey != CacheKey::kNone;
  uint64_t previous = kCached ? ~CacheKeyOf<G::kKey>(in) : 0;
  uint32_t i = 0;
  for (; i + kGroupLanes <= count; i += kGroupLanes, in += kGroupLanes * G::kIn, out += kGroupLanes * G::kOut) {
    bool repeat[kGroupLanes] = {};
    uint32_t repeats = 0;
    if constexpr (kCached) {
      for (uint32_t l = 0; l < kGroupLanes; ++l) {
        const uint64_t key = CacheKeyOf<G::kKey>(in + l * G::kIn);
        repeat[l] = key == previous;
        repeats += repeat[l];
        previous = key;
      }
      if (repeats + kFewLanes >= kGroupLanes) {  // mostly repeats: not worth the lanes
        for (uint32_t l = 0; l < kGroupLanes; ++l) {
          uint8_t* o = out + l * G::kOut;
          if (repeat[l]) {
            std::memcpy(o, o - G::kOut, G::kOut);
          } else {
            G::Pixel(in + l * G::kIn, o, b, threshold);
          }
        }
        continue;
      }
    }
    G::Group(in, out, repeat, b, threshold);
    if (repeats)
      for (uint32_t l = 0; l < kGroupLanes; ++l)
        if (repeat[l]) std::memcpy(out + l * G::kOut, out + l * G::kOut - G::kOut, G::kOut);
  }
  for (; i < count; ++i, in += G::kIn, out += G::kOut) {
    if constexpr (kCached) {
      const uint64_t key = CacheKeyOf<G::kKey>(in);
      if (key == previous) {
        std::memcpy(out, out - G::kOut, G::kOut);
        continue;
      }
      previous = key;
    }
    G::Pixel(in, out, b, threshold);
  }
}

}  // namespace optimized_kernels

#endif
