#pragma once
// The profile identifier: MD5 of the profile with flags, rendering intent and ID zeroed.

#include <cstdint>

// Copies 128 file-order header bytes with bytes 44-47, 64-67 and 84-99 cleared.
void ProfileIDHeaderCopy(const uint8_t header[128], uint8_t copy[128]) noexcept;

// Computes the ID over a whole profile in memory (`size` bytes, at least 128) and stores it at
// bytes 84-99 of the buffer. 'parm' when size is below 128.
void WriteProfileID(uint8_t* buffer, uint32_t size);
