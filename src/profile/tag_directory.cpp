/*
 * Turns the big-endian tag table of a profile into sorted entries and finds entries by signature.
 * The count is checked before it bounds the table walk, and an entry is stored only after its
 * range check passes. Sorting comes last, so a lookup after decoding gets the duplicate that stood
 * first in the table.
 */
#include "profile/tag_directory.h"

#include <algorithm>

#include "profile/profile_header.h"
#include "runtime/qor_exception.h"

void CheckProfileTagCount(uint32_t count) {
  if (count == 0 || count > kProfileMaxTagCount) ThrowQORError(QOR_ERR_BPRO);
}

void DecodeTagTable(const uint8_t* table, uint32_t count, uint32_t profileSize,
                    TagDirectoryEntry* out) {
  CheckProfileTagCount(count);
  const uint64_t dataStart = uint64_t(kProfileTagTableOffset) + uint64_t(kProfileTagEntrySize) * count;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* p = table + size_t(kProfileTagEntrySize) * i;
    TagDirectoryEntry e{ReadBE32(p), ReadBE32(p + 4), ReadBE32(p + 8), 0, 0};
    // An empty tag may start exactly at profileSize.
    if (e.offset < dataStart || e.offset > profileSize || e.size > profileSize ||
        uint64_t(e.offset) + e.size > profileSize)
      ThrowQORError(QOR_ERR_BPRO);
    out[i] = e;
  }
  // Stable, so that duplicate signatures keep their table order for "first entry" lookups.
  std::stable_sort(out, out + count, [](const TagDirectoryEntry& a, const TagDirectoryEntry& b) {
    // As signed values, 0x80000000 sorts before 0x00000001.
    return int32_t(a.signature) < int32_t(b.signature);
  });
}

const TagDirectoryEntry* FindTagEntry(const TagDirectoryEntry* dir, uint32_t count,
                                      uint32_t signature) noexcept {
  for (uint32_t i = 0; i < count; ++i)
    if (dir[i].signature == signature) return &dir[i];
  return nullptr;
}
