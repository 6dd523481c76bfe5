#pragma once
// Float helpers shared by the step and table kernels.

#include <cfloat>
#include <cstdint>

// max with 0 first, so a NaN becomes 0, then min with 1.
inline float ClampUnit(float v) {
  const float lo = v > 0.0f ? v : 0.0f;
  return lo < 1.0f ? lo : 1.0f;
}

// Power laws over range leave the float range early (x^107 above 2.3): they saturate at the
// largest finite float instead of reaching infinity. NaN passes unchanged.
inline float SaturateFinite(float y) {
  if (y > FLT_MAX) return FLT_MAX;
  return y < -FLT_MAX ? -FLT_MAX : y;
}

// A table position limited to [0, last] before it becomes an index: NaN, infinities and
// over-range samples never read outside the table.
inline float LimitPosition(float x, float last) {
  const float lo = x > 0.0f ? x : 0.0f;
  return lo < last ? lo : last;
}

// lerp(T, X) for X in [0, last]; at X = last the guard entry after the table is read
// with weight 0.
inline float TableLerp(const float* table, float x) {
  const int32_t i = static_cast<int32_t>(x);
  return (table[i + 1] - table[i]) * (x - static_cast<float>(i)) + table[i];
}
