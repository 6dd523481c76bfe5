#pragma once
// 16-byte ICC profile identifiers (MD5 digests); all zero means none.

#include <cstdint>

bool IsNullProfileID(const uint8_t id[16]) noexcept;
void ClearProfileID(uint8_t id[16]) noexcept;
bool EqualProfileID(const uint8_t a[16], const uint8_t b[16]) noexcept;
