#pragma once
// ICC colour-space codes: channel counts, the counted codes 'nCLR', and which codes a
// profile may carry.

#include <cstdint>

#include "icc/signatures.h"

// The low three bytes of the 8-bit packings of counted codes ('2clr' .. 'Fclr'); the
// colour spaces and 16-bit packings use kNColorTail.
inline constexpr uint32_t kNColorTail8 = FourCC("0clr") & 0x00FFFFFFu;

// n for a counted code: lead byte the hexadecimal digit '2'..'9' or 'A'..'F' (n = 2..15) and
// low three bytes equal to `tail`; 0 for anything else.
uint32_t CountedChannels(uint32_t code, uint32_t tail = kNColorTail) noexcept;

// Channels of an ICC colour space; 0 for an unknown one.
uint32_t ColorSpaceChannelCount(uint32_t space) noexcept;
// The same, with 'bPro' for an unknown space.
uint32_t ColorSpaceChannels(uint32_t space);

// A data colour space (or, with connectionSpaceOnly, a connection space) a profile may carry.
bool IsValidProfileSpace(uint32_t space, bool connectionSpaceOnly) noexcept;
