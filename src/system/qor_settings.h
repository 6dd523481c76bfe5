#pragma once
// A settings object: values under four-character keys that hosts save as colour-settings
// ('TsCs') or proof-settings ('TsPs') files. The engine stores the values, resolves profile
// values on request and reads and writes the files; it does not interpret the keys.

#include <cstdint>
#include <string>

#include "runtime/qor_pooled.h"
#include "system/settings_entry.h"

class QORSettings : public QORPooled {
 public:
  QORSettings(QORGlobals* engine, uint32_t kind);
  ~QORSettings() override;

  void Validate(QORGlobals* engine) override;
  void DropReferences() override;

  uint32_t Kind() const noexcept { return kind_; }
  SettingsEntryList& Entries() noexcept { return entries_; }

  // Take a new reference to the object (or none for null); save flag 1.
  void SetProfileEntry(uint32_t key, QORProfile* profile);
  void SetStringEntry(uint32_t key, QORString* string);
  void SetU32Entry(uint32_t key, uint32_t value);

  // The value with one reference for the caller; *missing when the key is absent or holds
  // another type. A profile value may also be a description ('stri') or a built-in profile
  // code ('ui32') of an installed profile, looked up here ('misP', 'uPrC').
  QORProfile* GetProfileEntry(uint32_t key, bool* missing);
  QORString* GetStringEntry(uint32_t key, bool* missing);
  uint32_t GetU32Entry(uint32_t key, bool* missing);

  // Merges the file's entries into the object; a failure leaves the object as it was.
  void Load(const std::u16string& path);
  // Sorts the entries for writing and replaces the file at path.
  void Save(const std::u16string& path);

 private:
  uint32_t kind_;
  SettingsEntryList entries_;
};
