#pragma once
// Reading settings files: the version 2 file (a profile-like header, a table of entries and
// 4-byte aligned data blocks) and the version 1 container ('TsCs' only). Every offset and
// size is checked against the file's real size before anything is allocated or read.

#include <cstdint>
#include <string>

#include "runtime/qor_file.h"

class QORGlobals;
class QORString;

inline constexpr uint32_t kSettingsHeaderSize = 128;
inline constexpr uint32_t kSettingsTableOffset = 132;
inline constexpr uint32_t kSettingsVersion = 0x00020000;
inline constexpr uint32_t kSettingsV1MaxEntries = 32768;

// One table entry: the block at offset is {u32 type, u32, data}; size counts those 8 bytes.
struct SettingsTableEntry {
  uint32_t key;
  uint32_t offset;
  uint32_t size;
};

// The header and table of an open settings file, in engine memory.
class SettingsFileTable {
 public:
  explicit SettingsFileTable(QORGlobals* engine) noexcept : engine_(engine) {}
  ~SettingsFileTable();
  SettingsFileTable(const SettingsFileTable&) = delete;
  SettingsFileTable& operator=(const SettingsFileTable&) = delete;

  // 'iSet' for a table or entry that breaks the format, 'vSet' for a version other than 2.x,
  // 'eof ' and 'io  ' from reading.
  void Read(QORFile& file);

  uint32_t Kind() const noexcept { return kind_; }
  const uint16_t* Date() const noexcept { return date_; }
  uint32_t Count() const noexcept { return count_; }
  const SettingsTableEntry& Entry(uint32_t i) const noexcept { return entries_[i]; }

 private:
  void ReadVersion1(QORFile& file, uint64_t fileSize);
  void ReadVersion2(QORFile& file, uint64_t fileSize);
  void Allocate(uint32_t count);

  QORGlobals* engine_;
  uint32_t kind_ = 0;
  uint16_t date_[6] = {};
  uint32_t count_ = 0;
  SettingsTableEntry* entries_ = nullptr;
};

// The string of a 'stri' or 'mloc' entry (null for data size 0); 'iSet' for any other type
// and for every broken rule.
QORString* ReadStringEntry(QORGlobals* engine, QORFile& file, const SettingsTableEntry& entry);

// Kind, date (zero for a version 1 file) and the string of the first 'name' entry (null when
// there is none) of the file at path.
QORString* ReadSettingsFileSummary(QORGlobals* engine, const std::u16string& path, uint16_t date[6],
                                   uint32_t* kind);
