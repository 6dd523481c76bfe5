#pragma once
// Writing a settings file (version 2) through a replacing file: the target is never seen
// half-written.

#include <cstdint>
#include <string>

#include "system/settings_entry.h"

// Orders entries as files hold them: 'name', then 'desc', then the other keys; among equal
// ranks by type 'stri', 'ui32', 'prof', other; then by key as a signed number.
bool CompareEntriesForWriting(const SettingsEntry& a, const SettingsEntry& b) noexcept;

// Writes the entries with the save flag set, in the order given, dated with the current UTC
// time. 'iSet' when the file would pass 4 GB; 'io  ', 'eof ', 'flck' from the file layer.
void WriteSettingsFile(QORGlobals* engine, const std::u16string& path, uint32_t kind, const SettingsEntry* entries,
                       uint32_t count);
