#pragma once
// Byte layout of the profiles made by adding or removing one tag.
//
// Both work on the whole source profile in memory (`source`, `sourceSize` bytes as its header
// gives them) and on its sorted directory; the caller makes a memory profile of the result.

#include <cstdint>

#include "profile/tag_directory.h"

// Size of the profile that adding a tag of `tagSize` bytes makes; 'bPro' past 2^32 - 1.
uint32_t AddedTagProfileSize(uint32_t sourceSize, uint32_t tagSize);

// The source with its table one entry longer and the tag appended at the first multiple of 4
// after the shifted data; padding bytes are zero. 'parm' when `outSize` is too small.
void LayOutAddedTag(const uint8_t* source, uint32_t sourceSize, const TagDirectoryEntry* dir,
                    uint32_t count, uint32_t signature, uint32_t tagSize, const uint8_t* data,
                    uint8_t* out, uint32_t outSize);

// What removing every entry of one signature does: the cut range (empty, at the profile's
// end, when another signature shares the bytes), the number of entries that go and the size of
// the result. 'bPro' when the signature is absent or the sums do not fit.
struct TagRemovalPlan {
  uint32_t cutStart;
  uint32_t cutEnd;
  uint32_t removedEntries;
  uint32_t newSize;
};
TagRemovalPlan PlanTagRemoval(uint32_t sourceSize, const TagDirectoryEntry* dir, uint32_t count,
                              uint32_t signature);

void LayOutRemovedTag(const uint8_t* source, uint32_t sourceSize, const TagDirectoryEntry* dir,
                      uint32_t count, uint32_t signature, const TagRemovalPlan& plan,
                      uint8_t* out, uint32_t outSize);
