#pragma once
// POSIX file and folder services behind the engine's file layer. Paths are UTF-16
// inside the engine and UTF-8 at the system call; '/' separates components.

#include <cstdint>
#include <string>

namespace platform {

using WidePath = std::u16string;

// UTF-16 to UTF-8 up to the first NUL; unpaired surrogates become U+FFFD.
std::string ToSystemPath(const WidePath& path);
// UTF-8 from the system to UTF-16; invalid bytes become U+FFFD.
WidePath FromSystemPath(const char* path);

// Opens an existing regular file for reading; -1 when it is missing, not a
// regular file (folders, FIFOs and devices are refused without blocking) or not
// readable.
int OpenFileForRead(const WidePath& path) noexcept;
// How many times OpenFileForRead was called in this process (tests count opens with it).
uint64_t OpenForReadCount() noexcept;
// Deletes any old file, then creates a new regular file for writing; -1 on failure.
int CreateFileForWrite(const WidePath& path) noexcept;
void CloseFile(int fd) noexcept;

enum class IOResult { kDone, kShort, kFailed };
// Exact transfers: kShort when the file ended (read) or the system took fewer
// bytes (write); kFailed when the first system call failed. done receives the
// bytes moved.
IOResult ReadFully(int fd, void* buffer, uint64_t count, uint64_t* done) noexcept;
IOResult WriteFully(int fd, const void* buffer, uint64_t count, uint64_t* done) noexcept;
bool SeekFile(int fd, uint64_t position) noexcept;
bool TellFile(int fd, uint64_t* position) noexcept;
bool SyncFile(int fd) noexcept;

struct FileStatus {
  bool isFolder = false;
  bool isRegular = false;
  bool isLink = false;
  uint64_t size = 0;
  uint64_t lastWriteTime = 0;  // 100 ns units since 1601-01-01 UTC, as Windows file times
};
// followLinks false describes a symbolic link itself. False when the path is missing.
bool StatPath(const WidePath& path, bool followLinks, FileStatus* status) noexcept;

// What tells one version of a file from the next: size, last-write time at full resolution
// and identity (a file replaced by renaming is a new file even within one clock tick).
struct FileStamp {
  uint64_t size = 0;
  int64_t seconds = 0;  // last write
  int64_t nanoseconds = 0;
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileStamp&) const = default;
};
bool StatOpenFile(int fd, FileStamp* stamp) noexcept;
bool StatPathStamp(const WidePath& path, FileStamp* stamp) noexcept;

// Creates a new regular file named prefix + six unique characters in folder, for writing;
// -1 on failure. *path receives its path.
int CreateUniqueFile(const WidePath& folder, const char* prefix, WidePath* path) noexcept;

bool DeletePath(const WidePath& path) noexcept;           // files and links, never folders
bool MakeFolder(const WidePath& path) noexcept;           // one level; true when it exists as a folder afterwards
bool MakeFolderAndParents(const WidePath& path) noexcept;  // as mkdir -p
// The absolute path a symbolic link leads to (every link resolved); false for a
// path that is no link or whose target is missing.
bool ResolveLink(const WidePath& path, WidePath* target);

// Moves source over destination so that the destination is at every moment either
// the old file or the whole new one: the source is synced, renamed over the
// destination and the folder synced; across file systems it is first copied to a
// temporary file beside the destination. The source is gone after success.
bool MoveFileReplacing(const WidePath& destination, const WidePath& source) noexcept;

// Reads one folder's entries ("." and ".." skipped).
class FolderReader {
 public:
  FolderReader() = default;
  ~FolderReader();
  FolderReader(const FolderReader&) = delete;
  FolderReader& operator=(const FolderReader&) = delete;

  bool Open(const WidePath& folder) noexcept;
  bool IsOpen() const noexcept { return dir_ != nullptr; }
  // Next entry name and its status (links not followed); false at the end.
  bool Next(WidePath* name, FileStatus* status);
  void Close() noexcept;

 private:
  void* dir_ = nullptr;
};

}  // namespace platform
