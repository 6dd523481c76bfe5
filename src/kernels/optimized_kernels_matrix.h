#pragma once
// Per-pixel arithmetic of the matrix kernels (slots 147..149) and the analytic Lab to XYZ
// kernel (164), shared by the scalar kernels and their vector variants. The three products
// of a row are summed in 64 bits: u16 inputs times i16 coefficients can pass 2^31 in sum.

#include <cstdint>

#include "kernels/optimized_kernel_blocks.h"

namespace optimized_kernels {

// clamp((x m0 + y m1 + z m2 + round) >> shift, 0, limit), arithmetic shift.
template <int kShift, int64_t kLimit>
constexpr uint32_t MatrixRow(uint32_t x, uint32_t y, uint32_t z, const int16_t* m) {
  const int64_t sum = int64_t{m[0]} * x + int64_t{m[1]} * y + int64_t{m[2]} * z + (int64_t{1} << (kShift - 1));
  const int64_t v = sum >> kShift;
  return static_cast<uint32_t>(v < 0 ? 0 : (v > kLimit ? kLimit : v));
}

}  // namespace optimized_kernels
