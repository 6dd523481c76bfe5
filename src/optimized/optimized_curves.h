#pragma once
// The curve routines of the table builders: adaptive input curves are probed responses made
// monotonic and smooth, then inverted so that grid nodes sit evenly along the curve. Curves
// are u16[256] on the 0..32768 scale, indexed by an 8-bit code; inverses have 1025 entries,
// one every 32 units of that scale.

#include <cstdint>

// Limits every step of the curve to between 129 / k and 129 k, from 0 to 32768, in place.
void SmoothCurve256(uint16_t curve[256], uint32_t k);
// inverse[j]: the input position (0..32768) at which the curve reaches 32 j.
void InvertCurve1025(const uint16_t curve[256], uint16_t inverse[1025]);
// The inverse at position 0..32768, linear between its entries.
uint16_t InterpolateCurve1025(const uint16_t table[1025], uint32_t position);
bool IsCurveMonotonic256(const uint16_t curve[256]);
// curve[i] = (257 i + 1) >> 1: the 15+1 value of each 8-bit code.
void IdentityRamp256(uint16_t curve[256]);

// Uniform node k of a g-node axis on the 15+1 scale: 32768 k / (g - 1), halves upward.
constexpr uint16_t UniformNode(uint32_t nodes, uint32_t k) {
  return static_cast<uint16_t>((32768u * k + (nodes - 1) / 2) / (nodes - 1));
}

// 8-bit codes of 15+1 values: (255 v + 16384) >> 15; Lab a and b: (v + 64) >> 7. Both stop at
// 255, which only values above 32768 would pass.
constexpr uint8_t Quantize8(uint32_t v) {
  const uint32_t q = (255u * v + 16384u) >> 15;
  return static_cast<uint8_t>(q > 255 ? 255 : q);
}
constexpr uint8_t QuantizeLabAB8(uint32_t v) {
  const uint32_t q = (v + 64u) >> 7;
  return static_cast<uint8_t>(q > 255 ? 255 : q);
}
