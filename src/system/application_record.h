#pragma once
// One record of the application cache file: a registered application's name, central flag,
// workflow values, module and settings paths and the time it was written. Numbers are
// big-endian except the time, a little-endian Windows file time; paths are UTF-8 behind a
// 16-bit length.

#include <cstdint>
#include <string>

class QORFile;
class QORBufferedWriter;

inline constexpr uint32_t kApplicationNameSize = 64;

struct ApplicationRecord {
  char name[kApplicationNameSize] = {};  // NUL-terminated, zero bytes after the terminator
  uint32_t central = 0;
  uint32_t value1 = 0;
  uint32_t value2 = 0;
  std::u16string modulePath;
  std::u16string settingsPath;
  uint64_t time = 0;
};

// Reads the record at the file position; remaining is what the file holds from there. A
// record that would pass the end is 'eof ' before anything is allocated for it; 'io  ' from
// reading. The name is forced to end inside its 64 bytes.
void ReadApplicationRecord(QORFile& file, uint64_t remaining, ApplicationRecord& record);
// 'parm' for a path whose UTF-8 form does not fit 16 bits.
void WriteApplicationRecord(QORBufferedWriter& out, const ApplicationRecord& record);

// The name cut to 63 bytes, never inside a UTF-8 sequence, zero-filled to 64.
void SetApplicationName(char (&name)[kApplicationNameSize], const char* text);
bool SameApplicationName(const ApplicationRecord& record, const char (&name)[kApplicationNameSize]) noexcept;
// Whether the record's program is still installed.
bool ModuleExists(const ApplicationRecord& record) noexcept;
