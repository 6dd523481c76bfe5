#pragma once
// One keyed value of a settings object, and an ordered list of them that owns the values.

#include <cstdint>

#include "qor/fourcc.h"

class QORGlobals;
class QORProfile;
class QORString;

inline constexpr uint32_t kSettingsTypeU32 = QOR_FOURCC('u', 'i', '3', '2');
inline constexpr uint32_t kSettingsTypeProfile = QOR_FOURCC('p', 'r', 'o', 'f');
inline constexpr uint32_t kSettingsTypeString = QOR_FOURCC('s', 't', 'r', 'i');
inline constexpr uint32_t kSettingsTypeLocalized = QOR_FOURCC('m', 'l', 'o', 'c');

inline constexpr uint32_t kSettingsKindColor = QOR_FOURCC('T', 's', 'C', 's');
inline constexpr uint32_t kSettingsKindProof = QOR_FOURCC('T', 's', 'P', 's');

struct SettingsEntry {
  uint32_t key;
  uint32_t type;
  union {
    uint32_t u32;          // 'ui32'
    QORProfile* profile;   // 'prof': one reference, or null
    QORString* string;     // 'stri': one reference, or null
    void* bytes;           // any other type: engine memory of size bytes, or null
  } value;
  uint32_t size;
  uint8_t save;
};

// Gives the entry's value back: UnReference for profiles and strings, the engine allocator
// for byte blocks.
void ReleaseEntryValue(QORGlobals* engine, SettingsEntry& entry) noexcept;

// Entries in engine memory, one per key; capacity 32 at first, doubled when full.
class SettingsEntryList {
 public:
  explicit SettingsEntryList(QORGlobals* engine) noexcept : engine_(engine) {}
  ~SettingsEntryList() { FreeArray(); }
  SettingsEntryList(const SettingsEntryList&) = delete;
  SettingsEntryList& operator=(const SettingsEntryList&) = delete;

  // Takes the entry's value over: replaces the value of an entry with the same key in its
  // place, else appends. On failure the new value is released ('iSet' for an array beyond
  // 4 GB, 'memF').
  void Set(const SettingsEntry& entry);
  // Moves every entry of other into this list (replacing equal keys) and empties other;
  // all memory is had first, so a failure changes neither list.
  void MergeFrom(SettingsEntryList& other);
  // Releases every value; the array is kept.
  void Clear() noexcept;
  void FreeArray() noexcept;

  // Room for at least wanted entries, doubling from 32.
  void Reserve(uint64_t wanted);

  SettingsEntry* Find(uint32_t key) noexcept;
  SettingsEntry* Entries() noexcept { return entries_; }
  uint32_t Count() const noexcept { return count_; }
  uint32_t Capacity() const noexcept { return capacity_; }

 private:
  QORGlobals* engine_;
  uint32_t count_ = 0;
  uint32_t capacity_ = 0;
  SettingsEntry* entries_ = nullptr;
};
