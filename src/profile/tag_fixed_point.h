#pragma once
// Number encodings of written tag data. Values outside the encodable range saturate (and NaN
// becomes 0) rather than overflow a conversion.

#include <cmath>
#include <cstdint>

namespace tag_fixed_point_detail {
inline int64_t SaturatingInt64(double v) noexcept {
  if (!(v == v)) return 0;
  if (v >= 9.0e18) return INT64_MAX;
  if (v <= -9.0e18) return INT64_MIN;
  return static_cast<int64_t>(v);
}
}  // namespace tag_fixed_point_detail

// s15Fixed16 by nearest rounding: v × 65536 rounded half away from zero.
inline uint32_t S15Fixed16Nearest(double v) noexcept {
  int64_t r = tag_fixed_point_detail::SaturatingInt64(std::round(v * 65536.0));
  if (r > INT32_MAX) r = INT32_MAX;
  if (r < INT32_MIN) r = INT32_MIN;
  return static_cast<uint32_t>(static_cast<int32_t>(r));
}

// s15Fixed16 by half-up rounding: floor(v × 65536 + 0.5), taken modulo 2^32.
inline uint32_t S15Fixed16HalfUp(double v) noexcept {
  int64_t r = tag_fixed_point_detail::SaturatingInt64(std::floor(v * 65536.0 + 0.5));
  if (r > INT32_MAX) r = INT32_MAX;
  if (r < INT32_MIN) r = INT32_MIN;
  return static_cast<uint32_t>(r);
}

// u16 table value: trunc(y × 65535 + 0.5) for y in [0, 1].
inline uint16_t U16TableValue(double y) noexcept {
  const double t = y * 65535.0 + 0.5;
  if (!(t >= 0)) return 0;
  if (t >= 65535.0) return 65535;
  return static_cast<uint16_t>(t);
}

// u8Fixed8: g × 256 rounded half away from zero.
inline uint16_t U8Fixed8(double g) noexcept {
  const double t = std::round(g * 256.0);
  if (!(t >= 0)) return 0;
  if (t >= 65535.0) return 65535;
  return static_cast<uint16_t>(t);
}

// A value in [0, 1] (clamped, NaN as 0) scaled to max and rounded half away from zero.
inline uint32_t RoundedUnit(double y, double max) noexcept {
  if (!(y > 0)) return 0;
  if (y > 1) y = 1;
  return static_cast<uint32_t>(std::round(y * max));
}
