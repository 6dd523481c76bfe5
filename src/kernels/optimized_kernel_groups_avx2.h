#pragma once
// The pixel loop of the AVX2 optimized kernels: groups of eight pixels, with the scalar
// kernels' one-pixel cache. A group with at most two pixels that do not repeat the one before
// goes pixel by pixel; otherwise G::Group computes and writes the pixels that do not repeat,
// and the repeated ones then copy the pixel before them, in order. The tail goes pixel by
// pixel (G::Pixel is the scalar kernel's pixel).

#if defined(__x86_64__)
#include <cstdint>
#include <cstring>
#include <immintrin.h>

#include "kernels/optimized_kernel_math.h"

namespace optimized_kernels {

inline constexpr uint32_t kGroupLanes = 8;
inline constexpr uint32_t kFewLanes = 2;  // groups with this few pixels to compute go one by one

// A group whose G::Group writes every lane, repeats included (each lane's output a function of
// its cache key), needs no copies after it.
template <typename G>
constexpr bool WritesEveryLane() {
  if constexpr (requires { G::kWritesEveryLane; }) {
    return G::kWritesEveryLane;
  } else {
    return false;
  }
}

// Bit l set where pixel l of the group repeats the one before it (the key before the group's
// first is `previous`), for 4-byte source pixels: one compare of the group against itself
// moved by a pixel.
template <CacheKey kKey>
__attribute__((target("avx2"))) inline uint32_t RepeatBits4(const uint8_t* in, uint64_t previous) {
  const __m256i mask = _mm256_set1_epi32(kKey == CacheKey::kBytes123 ? static_cast<int32_t>(0xFFFFFF00u) : -1);
  const __m256i now = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in)), mask);
  __m256i before = _mm256_permutevar8x32_epi32(now, _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6));
  before = _mm256_blend_epi32(before, _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(previous))), 1);
  return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(now, before))));
}

// Eight repeats: the pixel before the group, eight times.
template <uint32_t kOut>
__attribute__((target("avx2"))) inline void RepeatPrevious8(uint8_t* out) {
  if constexpr (kOut == 4) {
    uint32_t v;
    std::memcpy(&v, out - 4, sizeof v);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_set1_epi32(static_cast<int32_t>(v)));
  } else {
    for (uint32_t l = 0; l < kGroupLanes; ++l) std::memcpy(out + l * kOut, out + l * kOut - kOut, kOut);
  }
}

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
      if constexpr (G::kIn == 4) {
        const uint32_t bits = RepeatBits4<G::kKey>(in, previous);
        previous = CacheKeyOf<G::kKey>(in + (kGroupLanes - 1) * G::kIn);
        if (bits == 0xFFu) {
          RepeatPrevious8<G::kOut>(out);
          continue;
        }
        repeats = static_cast<uint32_t>(__builtin_popcount(bits));
        for (uint32_t l = 0; l < kGroupLanes; ++l) repeat[l] = (bits >> l) & 1u;
      } else {
        for (uint32_t l = 0; l < kGroupLanes; ++l) {
          const uint64_t key = CacheKeyOf<G::kKey>(in + l * G::kIn);
          repeat[l] = key == previous;
          repeats += repeat[l];
          previous = key;
        }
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
    if constexpr (!WritesEveryLane<G>())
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
