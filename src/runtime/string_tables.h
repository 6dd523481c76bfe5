#pragma once
// The character tables of the text object: the two 8-bit code pages profile text
// comes in (in their forms before the euro sign) and the transliteration of
// Unicode into ASCII.

#include <cstdint>

// 256 code points for an encoding code: 'MSFT' gives Windows-1252, any other code
// Mac Roman.
const uint16_t* StringTableFor(uint32_t encoding) noexcept;
const uint16_t* MacRomanStringTable() noexcept;
const uint16_t* Windows1252StringTable() noexcept;

// The ASCII replacement for a code, or null when the table has none.
const char* TransliterationFor(uint16_t code) noexcept;
uint32_t TransliterationCount() noexcept;
