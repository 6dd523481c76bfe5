/*
 * Computes sizes and writes the bytes of a profile that gains or loses a tag. Adding is one step,
 * with the size function giving the buffer size beforehand. Removal takes two: PlanTagRemoval
 * chooses the bytes to cut, then LayOutRemovedTag applies that plan and needs the same source,
 * directory and signature. Tag data moves when the table changes length, so stored offsets are
 * rewritten to match.
 */
#include "profile/tag_edit_layout.h"

#include <cstring>

#include "profile/profile_header.h"
#include "runtime/qor_exception.h"

namespace {

constexpr uint64_t kMax32 = 0xFFFFFFFFull;

uint64_t TableEnd(uint32_t count) {
  return uint64_t(kProfileTagTableOffset) + uint64_t(kProfileTagEntrySize) * count;
}

}  // namespace

uint32_t AddedTagProfileSize(uint32_t sourceSize, uint32_t tagSize) {
  // Adding 15 covers the 12-byte table entry plus 3 for rounding up to a multiple of 4. A source
  // of 1001 bytes puts the tag at 1016, and a 5-byte tag takes 8, giving 1024.
  const uint64_t base = uint64_t(sourceSize) + 15;
  if (base > kMax32 || tagSize >= 0xFFFFFFFDu) ThrowQORError(QOR_ERR_BPRO);
  const uint64_t total = (base & ~uint64_t(3)) + ((uint64_t(tagSize) + 3) & ~uint64_t(3));
  if (total > kMax32) ThrowQORError(QOR_ERR_BPRO);
  return uint32_t(total);
}

void LayOutAddedTag(const uint8_t* source, uint32_t sourceSize, const TagDirectoryEntry* dir,
                    uint32_t count, uint32_t signature, uint32_t tagSize, const uint8_t* data,
                    uint8_t* out, uint32_t outSize) {
  const uint32_t newSize = AddedTagProfileSize(sourceSize, tagSize);
  const uint64_t oldTableEnd = TableEnd(count);
  const uint64_t tagOffset = (uint64_t(sourceSize) + 15) & ~uint64_t(3);
  if (outSize < newSize || oldTableEnd > sourceSize || newSize < tagOffset + tagSize)
    ThrowQORError(QOR_ERR_PARM);
  // Clears the gap before the new tag and the padding after it. The source must be a separate
  // buffer, since it is read after this.
  std::memset(out, 0, newSize);
  WriteBE32(out, newSize);
  std::memcpy(out + 4, source + 4, kProfileHeaderSize - 4);
  WriteBE32(out + 128, count + 1);
  uint8_t* e = out + kProfileTagTableOffset;
  for (uint32_t i = 0; i < count; ++i, e += kProfileTagEntrySize) {
    WriteBE32(e, dir[i].signature);
    // The longer table pushes all old data back by one entry.
    WriteBE32(e + 4, dir[i].offset + kProfileTagEntrySize);
    WriteBE32(e + 8, dir[i].size);
  }
  WriteBE32(e, signature);
  WriteBE32(e + 4, uint32_t(tagOffset));
  WriteBE32(e + 8, tagSize);
  e += kProfileTagEntrySize;
  std::memcpy(e, source + oldTableEnd, size_t(sourceSize - oldTableEnd));
  // With a size of 0, data is not read and may be null.
  if (tagSize) std::memcpy(out + tagOffset, data, tagSize);
}

TagRemovalPlan PlanTagRemoval(uint32_t sourceSize, const TagDirectoryEntry* dir, uint32_t count,
                              uint32_t signature) {
  const TagDirectoryEntry* first = FindTagEntry(dir, count, signature);
  if (!first) ThrowQORError(QOR_ERR_BPRO);
  const uint64_t o = first->offset;
  // The range includes the tag's padding: offset 200 and size 10 end at 212, so another tag
  // starting at 210 counts as sharing.
  const uint64_t e = o + ((uint64_t(first->size) + 3) & ~uint64_t(3));
  bool shared = false;
  uint32_t removed = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (dir[i].signature == signature) {
      ++removed;
      continue;
    }
    if (dir[i].offset < e && uint64_t(dir[i].offset) + dir[i].size > o) shared = true;
  }
  TagRemovalPlan plan{};
  plan.removedEntries = removed;
  if (shared) {
    // An empty cut at the end drops the table entries but keeps the shared bytes.
    plan.cutStart = plan.cutEnd = sourceSize;
  } else {
    plan.cutStart = uint32_t(o);
    // The last tag's padding may not be stored, so the rounded end is held to the source size.
    plan.cutEnd = uint32_t(e < sourceSize ? e : sourceSize);
  }
  const uint64_t tableBytes = uint64_t(kProfileTagEntrySize) * removed;
  if (sourceSize < tableBytes || plan.cutEnd < plan.cutStart ||
      plan.cutEnd - plan.cutStart > sourceSize - tableBytes)
    ThrowQORError(QOR_ERR_BPRO);
  // For example, 1000 bytes less one 12-byte entry and a cut of 200 to 212 leave 976.
  plan.newSize = uint32_t(sourceSize - tableBytes - (plan.cutEnd - plan.cutStart));
  return plan;
}

void LayOutRemovedTag(const uint8_t* source, uint32_t sourceSize, const TagDirectoryEntry* dir,
                      uint32_t count, uint32_t signature, const TagRemovalPlan& plan,
                      uint8_t* out, uint32_t outSize) {
  const uint64_t oldTableEnd = TableEnd(count);
  const uint32_t cutLength = plan.cutEnd - plan.cutStart;
  const uint32_t shift = kProfileTagEntrySize * plan.removedEntries;
  // These checks keep the unsigned subtractions and copy lengths below from wrapping, and tie the
  // plan to this source size.
  if (outSize < plan.newSize || plan.newSize < kProfileTagTableOffset ||
      oldTableEnd > plan.cutStart || plan.cutEnd > sourceSize ||
      uint64_t(plan.newSize) + shift + cutLength != sourceSize)
    ThrowQORError(QOR_ERR_PARM);
  WriteBE32(out, plan.newSize);
  std::memcpy(out + 4, source + 4, kProfileHeaderSize - 4);
  WriteBE32(out + 128, count - plan.removedEntries);
  uint8_t* e = out + kProfileTagTableOffset;
  for (uint32_t i = 0; i < count; ++i) {
    if (dir[i].signature == signature) continue;
    uint32_t offset = dir[i].offset - kProfileTagEntrySize * plan.removedEntries;
    // Data past the cut moves forward twice: with one entry removed and 200 to 212 cut, offset 400
    // becomes 376.
    if (dir[i].offset >= plan.cutStart) offset -= cutLength;
    WriteBE32(e, dir[i].signature);
    WriteBE32(e + 4, offset);
    WriteBE32(e + 8, dir[i].size);
    e += kProfileTagEntrySize;
  }
  // The write position now stands at the end of the shorter table, where the data before the cut
  // goes, followed directly by the data after it.
  const size_t before = size_t(plan.cutStart - oldTableEnd);
  std::memcpy(e, source + oldTableEnd, before);
  std::memcpy(e + before, source + plan.cutEnd, size_t(sourceSize - plan.cutEnd));
}
