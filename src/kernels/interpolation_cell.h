#pragma once
// Cell and fraction of one table input, shared by the interpolation kernels.

#include <cstddef>
#include <cstdint>

inline constexpr float kInverse65535 = 1.0f / 65535.0f;

struct TableCell {
  uint32_t cell;   // 0..points-2
  float fraction;  // below 0 or above 1 when the input extrapolates
};

// X = (points - 1) * x; the cell is trunc(X) limited to [0, points - 2], found on a
// position limited in float first so that NaN and infinities never make an index.
inline TableCell CellOf(float x, uint32_t points) {
  const float pos = static_cast<float>(points - 1) * x;
  const float lastCell = static_cast<float>(points - 2);
  const float lo = pos > 0.0f ? pos : 0.0f;
  const float limited = lo < lastCell ? lo : lastCell;
  const uint32_t cell = static_cast<uint32_t>(limited);
  return {cell, pos - static_cast<float>(cell)};
}
