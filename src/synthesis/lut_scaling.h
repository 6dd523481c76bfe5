#pragma once
// The rules by which LUT texts scale file values into 16-bit table values: results are
// truncated after adding 0.5. Callers keep the inputs within the rule's range.

#include <cstdint>

#include "runtime/qor_exception.h"

// (v - minimum) / range × 65535 + 0.5 in double (cube, csp and look values).
inline uint16_t ScaleFromRange(double v, double minimum, double range) noexcept {
  const double x = (v - minimum) / range * 65535.0 + 0.5;
  if (!(x > 0.0)) return 0;
  return x >= 65535.0 ? 65535 : static_cast<uint16_t>(x);
}

// v × 65535 / maximum + 0.5 in double (integer 3dl and 1dl values, v at most maximum).
inline uint16_t ScaleInteger(uint32_t v, uint32_t maximum) noexcept {
  const double x = static_cast<double>(uint64_t(v) * 65535u) / maximum + 0.5;
  return x >= 65535.0 ? 65535 : static_cast<uint16_t>(x);
}

// v × 65535 in single precision, then + 0.5 in double (real 3dl values in 0..1).
inline uint16_t ScaleUnitReal(float v) noexcept {
  const double x = static_cast<double>(v * 65535.0f) + 0.5;
  if (!(x > 0.0)) return 0;
  return x >= 65535.0 ? 65535 : static_cast<uint16_t>(x);
}

// (single precision) v × 65535 / scale, then + 0.5 (shaper and mesh entries, v at most scale).
inline uint16_t ScaleShaperEntry(uint32_t v, uint32_t scale) noexcept {
  const double x = static_cast<double>(static_cast<float>(v) * 65535.0f / static_cast<float>(scale)) + 0.5;
  return x >= 65535.0 ? 65535 : static_cast<uint16_t>(x);
}

// Every refusal of a LUT text.
inline void RequireText(bool condition) {
  if (!condition) ThrowQORError(QOR_ERR_PARM);
}
