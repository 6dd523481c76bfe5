#pragma once
// Code-page conversions standing in for the system's multi-byte conversions:
// UTF-8 (65001), Windows-1252 (1252) and Mac Roman (10000), with our own tables.
// The system ANSI code page is UTF-8 unless a test sets another.

#include <cstdint>

namespace platform {

constexpr uint32_t kCodePageUTF8 = 65001;
constexpr uint32_t kCodePageWindows1252 = 1252;
constexpr uint32_t kCodePageMacRoman = 10000;

// Reject invalid input instead of replacing it with U+FFFD.
constexpr uint32_t kConvertRejectInvalid = 1;

uint32_t SystemANSICodePage() noexcept;
void SetSystemANSICodePageForTesting(uint32_t codePage) noexcept;  // 0 restores UTF-8
bool IsCodePageInstalled(uint32_t codePage) noexcept;

// The 256 code points of an 8-bit code page (current charts, with the euro sign;
// unassigned Windows-1252 bytes map to the code point of the same value), or null
// for a code page without a table.
const uint16_t* CodePageTable(uint32_t codePage) noexcept;

// Converts count bytes (count < 0: up to and including the terminator) into at
// most capacity UTF-16 units. Returns the units written (terminator included when
// it was converted), or 0 when the code page is unknown, the input is invalid with
// kConvertRejectInvalid, or the output does not fit. With capacity 0 (destination
// may be null) returns the units needed.
int32_t MultiByteToWide(uint32_t codePage, uint32_t flags, const char* source, int32_t count, char16_t* destination,
                        int32_t capacity) noexcept;

// The reverse conversion into at most capacity bytes, same conventions. Unpaired
// surrogates become U+FFFD in UTF-8; characters a table lacks become '?'.
int32_t WideToMultiByte(uint32_t codePage, const char16_t* source, int32_t count, char* destination,
                        int32_t capacity) noexcept;

}  // namespace platform
