#pragma once
// Files: one handle with exact, unbuffered reads and writes, seeks and big-endian
// values; and the by-path operations (delete, folder test, replacing move, dates).
// Paths are UTF-16 with '/' as the separator.

#include <cstdint>
#include <string>

#include "platform/file_system.h"

class QORFile {
 public:
  QORFile() noexcept = default;
  ~QORFile();
  QORFile(const QORFile&) = delete;
  QORFile& operator=(const QORFile&) = delete;

  // An existing regular file for shared reading; 'fnf ' when it cannot be opened.
  void OpenForRead(const std::u16string& path);
  // Deletes any old file and creates it for writing; type and creator are accepted
  // and not used. 'io  ' on failure.
  void CreateForWrite(const std::u16string& path, uint32_t fileType, uint32_t creator);
  // A new file with a unique name (prefix + six characters) in folder, for writing; its path
  // goes to path. 'io  ' on failure.
  void CreateUnique(const std::u16string& folder, const char* prefix, std::u16string& path);
  void Close() noexcept;
  bool IsOpen() const noexcept { return fd_ >= 0; }

  // Short read: the rest of the buffer zero-filled, then 'eof '; failed read 'io  '.
  void ReadExact(void* buffer, uint64_t count);
  uint16_t ReadBigEndian16();
  uint32_t ReadBigEndian32();
  // 'eof ' when 2n overflows 64 bits; swaps in place.
  void ReadBigEndian16Array(uint16_t* destination, uint64_t n);

  // Short write 'eof '; failed write 'io  '.
  void WriteExact(const void* buffer, uint64_t count);
  void WriteBigEndian16(uint16_t value);
  void WriteBigEndian32(uint32_t value);
  // Swapped through a 256-value stack buffer, one write per 256 values.
  void WriteBigEndian16Array(const uint16_t* values, uint64_t n);

  // Absolute position; 'eof ' on failure.
  void Seek(uint64_t position);
  // Current position, all ones when it cannot be read.
  uint64_t Tell() const noexcept;
  // The real size of the open file (what bounds every size read from it); 'io  ' on failure.
  uint64_t Size() const;
  // Size, last-write time and identity of the open file; 'io  ' on failure.
  platform::FileStamp Stamp() const;

 private:
  int fd_ = -1;
};

// Six u16: year, month, day, hour, minute, second in UTC; all 0 when unknown.
struct QORFileDate {
  uint16_t year, month, day, hour, minute, second;
};

bool DeleteFilePath(const std::u16string& path) noexcept;
// True when the path exists and is a folder.
bool IsFolder(const std::u16string& path) noexcept;
// Moves source over destination (atomic replacement, durable on return, copied
// across file systems). On failure the source is deleted and 'flck' raised.
void MoveReplaceFile(const std::u16string& destination, const std::u16string& source);
// The last-write date; all zero when the file is missing.
QORFileDate GetFileModifiedDate(const std::u16string& path) noexcept;
// Windows-style last-write time (100 ns since 1601) and size; false when missing.
bool GetFileTimeAndSize(const std::u16string& path, uint64_t* time, uint64_t* size) noexcept;
// All zero when the time cannot be converted.
QORFileDate FileTimeToDate(uint64_t fileTime) noexcept;
