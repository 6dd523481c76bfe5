/*
 * Tests, clears and compares 16-byte identifiers; one non-zero byte is enough for an identifier to
 * count as set.
 */
#include "runtime/profile_id.h"

#include <cstring>

bool IsNullProfileID(const uint8_t id[16]) noexcept {
  for (int i = 0; i < 16; ++i)
    if (id[i] != 0) return false;
  return true;
}

void ClearProfileID(uint8_t id[16]) noexcept { std::memset(id, 0, 16); }

bool EqualProfileID(const uint8_t a[16], const uint8_t b[16]) noexcept { return std::memcmp(a, b, 16) == 0; }
