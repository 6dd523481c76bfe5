#pragma once
// The decoded tag table of an ICC profile and the checks made when a profile is opened.

#include <cstdint>

// One tag table entry. Type and CRC are filled together on first use; a CRC of 0 means
// neither is known yet (a computed CRC is never 0).
struct TagDirectoryEntry {
  uint32_t signature;
  uint32_t offset;
  uint32_t size;
  uint32_t type;
  uint32_t crc;
};
static_assert(sizeof(TagDirectoryEntry) == 20);

// Tag count check of the opening: 1 to 4096 entries, else 'bPro'.
void CheckProfileTagCount(uint32_t count);

// Decodes `count` 12-byte entries stored big-endian at `table` and checks each against the
// profile size: the data lies after the table and inside the profile ('bPro' otherwise).
// Sums are taken in 64 bits. Type and CRC are cleared. The result is sorted by signature,
// compared as signed 32-bit values.
void DecodeTagTable(const uint8_t* table, uint32_t count, uint32_t profileSize,
                    TagDirectoryEntry* out);

// First entry with the signature (directory order), or null.
const TagDirectoryEntry* FindTagEntry(const TagDirectoryEntry* dir, uint32_t count,
                                      uint32_t signature) noexcept;
