#pragma once
// Products of sizes and counts that must not wrap.

#include <cstdint>

// False when the 64-bit product overflows; else stores it.
inline bool CheckedMultiply(uint64_t a, uint64_t b, uint64_t* product) noexcept {
  uint64_t p;
  if (__builtin_mul_overflow(a, b, &p)) return false;
  *product = p;
  return true;
}
