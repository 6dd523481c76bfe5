/*
 * Holds the owning list behind a settings object. The type of an entry selects the union member
 * that is released, so type and value must always be changed together. Values move by plain
 * copying of entries, and whoever gives one up must forget it without releasing it.
 */
#include "system/settings_entry.h"

#include <cstring>

#include "profile/qor_profile.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_string.h"

void ReleaseEntryValue(QORGlobals* engine, SettingsEntry& entry) noexcept {
  switch (entry.type) {
    case kSettingsTypeU32:
      break;
    case kSettingsTypeProfile:
      if (entry.value.profile != nullptr) entry.value.profile->UnReference();
      break;
    case kSettingsTypeString:
      if (entry.value.string != nullptr) entry.value.string->UnReference();
      break;
    default:
      engine->Free(entry.value.bytes);
      break;
  }
  entry.value.bytes = nullptr;
}

SettingsEntry* SettingsEntryList::Find(uint32_t key) noexcept {
  for (uint32_t i = 0; i < count_; ++i)
    if (entries_[i].key == key) return &entries_[i];
  return nullptr;
}

void SettingsEntryList::Reserve(uint64_t wanted) {
  if (wanted <= capacity_) return;
  uint64_t capacity = capacity_ == 0 ? 32 : capacity_;
  while (capacity < wanted) capacity *= 2;
  // The byte size is tested in 64 bits before allocating. Growing from 32 to hold 33 entries gives
  // 64.
  if (capacity * sizeof(SettingsEntry) > UINT32_MAX) ThrowQORError(QOR_ERR_ISET);
  auto* grown = static_cast<SettingsEntry*>(engine_->Allocate(capacity * sizeof(SettingsEntry)));
  // A plain byte copy moves the values, so only the old array is freed and no reference count
  // changes.
  if (count_ != 0) std::memcpy(grown, entries_, count_ * sizeof(SettingsEntry));
  engine_->Free(entries_);
  entries_ = grown;
  capacity_ = uint32_t(capacity);
}

void SettingsEntryList::Set(const SettingsEntry& entry) {
  if (SettingsEntry* old = Find(entry.key)) {
    ReleaseEntryValue(engine_, *old);
    *old = entry;
    return;
  }
  try {
    Reserve(uint64_t(count_) + 1);
  } catch (...) {
    // The caller has already given the value up, so it is released here; a copy is needed because
    // entry is const.
    SettingsEntry dropped = entry;
    ReleaseEntryValue(engine_, dropped);
    throw;
  }
  entries_[count_++] = entry;
}

void SettingsEntryList::MergeFrom(SettingsEntryList& other) {
  uint64_t added = 0;
  // Counts only keys that are new to this list, since the others reuse their slots. With 30
  // entries here and 5 in other, 2 of them shared, room for 33 is reserved.
  for (uint32_t i = 0; i < other.count_; ++i)
    if (Find(other.entries_[i].key) == nullptr) ++added;
  Reserve(uint64_t(count_) + added);
  for (uint32_t i = 0; i < other.count_; ++i) Set(other.entries_[i]);  // cannot fail now
  // The values now belong to this list, so other forgets them without releasing them.
  other.count_ = 0;
}

void SettingsEntryList::Clear() noexcept {
  for (uint32_t i = 0; i < count_; ++i) ReleaseEntryValue(engine_, entries_[i]);
  count_ = 0;
}

void SettingsEntryList::FreeArray() noexcept {
  Clear();
  engine_->Free(entries_);
  entries_ = nullptr;
  capacity_ = 0;
}
