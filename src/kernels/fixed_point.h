#pragma once
// Integer sample rules shared by the pack, unpack and conversion kernels.
// 15-bit+1 samples run 0..32768 for 0.0..1.0; any word with bit 15 set counts as 1.0.

#include <cstdint>

// c(v): a 15-bit+1 word, saturated to 32768 when bit 15 is set.
constexpr uint32_t Clip15(uint32_t v) { return (v & 0x8000u) ? 32768u : v; }

// W8: 8-bit sample to 15-bit+1.
constexpr uint32_t Widen8(uint32_t v) { return (v * 257u + 1u) >> 1; }

// Q8: 15-bit+1 to 8 bits, rounded.
constexpr uint32_t Round8(uint32_t v) { return (Clip15(v) * 255u + 16384u) >> 15; }

// R16: full-range 16-bit (0..65535) to 15-bit+1.
constexpr uint32_t Reduce16(uint32_t v) { return (v * 32768u + 32767u) / 65535u; }

// W16: 15-bit+1 to full-range 16-bit.
constexpr uint32_t Widen16(uint32_t v) { return (Clip15(v) * 65535u + 16384u) >> 15; }

// clamp01: max with 0 first, so a NaN becomes 0.
constexpr float Clamp01(float f) {
  const float lo = f > 0.0f ? f : 0.0f;
  return lo < 1.0f ? lo : 1.0f;
}
