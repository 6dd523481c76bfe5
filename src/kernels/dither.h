#pragma once
// The 8-bit dither shared by every reduction to 8 bits: a Park-Miller random
// step and the quantiser of a 15-bit+1 value with the step's low 15 bits.

#include <cstdint>

// s <- 16807 * s mod (2^31 - 1) without 64-bit products (Schrage's method).
inline uint32_t NextDitherState(uint32_t s) {
  const uint32_t q = s / 127773u;
  const uint32_t d = 16807u * s - q * 2147483647u;
  return static_cast<int32_t>(d) < 0 ? d + 2147483647u : d;
}

// D8: values within 64 of black or white come out exact; the two end ramps let
// the noise fade in instead of jumping. v runs 0..65535 (32768 and above is 1.0).
inline uint32_t Dither8(uint32_t v, uint32_t state) {
  const uint32_t r = state & 0x7FFFu;
  if (v <= 64) return 0;
  if (v <= 127) return ((2 * v - 128) * 255 + r) >> 15;
  if (v <= 32640) return (v * 255 + r) >> 15;
  if (v < 32704) return ((2 * v - 32640) * 255 + r) >> 15;
  return 255;
}
