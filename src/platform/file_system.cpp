/*
 * Turns UTF-16 paths into UTF-8 and drives POSIX calls with them, reporting failure as false, -1
 * or an IOResult. The noexcept functions that build strings also report a failed allocation that
 * way, while ResolveLink and FolderReader::Next let the exception through. File descriptors are
 * opened close-on-exec, and those returned belong to the caller, who ends them with CloseFile.
 * MoveFileReplacing ties the helpers together: it syncs the source, renames it, and falls back to
 * CopyAcross between file systems.
 */
#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/code_pages.h"

namespace platform {

namespace {

constexpr uint64_t kSecondsFrom1601To1970 = 11644473600ull;

// Shifts Unix time to the 1601 epoch in 100 ns units: second 0 of 1970 gives 116444736000000000,
// and a further 250 ns adds 2.
uint64_t FileTimeFrom(const struct timespec& ts) {
  // A time before 1601 would make the sum negative and wrap as unsigned, so it becomes 0.
  if (ts.tv_sec < -int64_t(kSecondsFrom1601To1970)) return 0;
  uint64_t seconds = uint64_t(int64_t(ts.tv_sec) + int64_t(kSecondsFrom1601To1970));
  return seconds * 10000000ull + uint64_t(ts.tv_nsec) / 100;
}

// isLink can only come out true when st was filled without following links; stat() describes the
// target instead.
void FillStatus(const struct stat& st, FileStatus* status) {
  status->isFolder = S_ISDIR(st.st_mode);
  status->isRegular = S_ISREG(st.st_mode);
  status->isLink = S_ISLNK(st.st_mode);
  status->size = st.st_size > 0 ? uint64_t(st.st_size) : 0;
  status->lastWriteTime = FileTimeFrom(st.st_mtim);
}

// Seconds and nanoseconds stay apart and unrounded: writes at 210 ns and 290 ns differ here, while
// FileTimeFrom turns both into 2.
void FillStamp(const struct stat& st, FileStamp* stamp) {
  stamp->size = st.st_size > 0 ? uint64_t(st.st_size) : 0;
  stamp->seconds = int64_t(st.st_mtim.tv_sec);
  stamp->nanoseconds = int64_t(st.st_mtim.tv_nsec);
  stamp->device = uint64_t(st.st_dev);
  stamp->inode = uint64_t(st.st_ino);
}

// Read without changing it: umask() would alter the mask for every thread meanwhile.
mode_t CurrentUmask() {
  // Used when /proc cannot be read or has no Umask line.
  mode_t mask = 022;
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[128];
    while (std::fgets(line, sizeof line, status) != nullptr) {
      unsigned value = 0;
      // The kernel prints the mask in octal, hence %o: "0022" is read as 18, which is 022.
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        mask = mode_t(value & 0777);
        break;
      }
    }
    std::fclose(status);
  }
  return mask;
}

// "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".", so the result can always be opened as
// a folder name.
std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A rename changes the folder, not the file, so the folder needs its own fsync for the new name to
// survive a crash.
bool SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // EINVAL means the file system cannot sync a folder, which counts as success.
  bool ok = fsync(fd) == 0 || errno == EINVAL;
  close(fd);
  return ok;
}

// Copies src into a new temporary file beside dst and renames it over dst.
bool CopyAcross(const std::string& src, const std::string& dst) {
  int in = open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  // Being in the same folder as dst puts the temporary file on the same file system, which
  // rename() requires.
  std::string tmp = dst + ".XXXXXX";
  int out = mkostemp(tmp.data(), O_CLOEXEC);
  if (out < 0) {
    close(in);
    return false;
  }
  bool ok = true;
  char buf[65536];
  for (;;) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Zero is the end of the source; a negative count is a read error and spoils the copy.
      ok = n == 0;
      break;
    }
    uint64_t done;
    if (WriteFully(out, buf, uint64_t(n), &done) != IOResult::kDone) {
      ok = false;
      break;
    }
  }
  struct stat st;
  // mkostemp creates the file with owner-only access, so the source's permission bits are carried
  // over here.
  if (ok && fstat(in, &st) == 0) fchmod(out, st.st_mode & 07777);
  // The data must reach the disk before the rename, or a crash could leave dst naming incomplete
  // contents.
  ok = ok && fsync(out) == 0;
  close(in);
  // close() stands first in the expression so that it runs even when ok is already false.
  ok = close(out) == 0 && ok;
  ok = ok && rename(tmp.c_str(), dst.c_str()) == 0;
  // After a successful rename the temporary name is gone; only a failed copy leaves something to
  // remove.
  if (!ok) unlink(tmp.c_str());
  return ok;
}

}  // namespace

std::string ToSystemPath(const WidePath& path) {
  size_t len = 0;
  while (len < path.size() && path[len] != 0) ++len;
  // One UTF-16 unit needs at most three UTF-8 bytes, so this limit keeps the byte count within
  // int32_t.
  if (len == 0 || len > INT32_MAX / 3) return std::string();
  // The call with a null buffer only measures; the second one fills a string of exactly that size.
  int32_t need = WideToMultiByte(kCodePageUTF8, path.data(), int32_t(len), nullptr, 0);
  std::string out(size_t(need), '\0');
  WideToMultiByte(kCodePageUTF8, path.data(), int32_t(len), out.data(), need);
  return out;
}

WidePath FromSystemPath(const char* path) {
  if (path == nullptr) return WidePath();
  size_t len = std::strlen(path);
  if (len == 0 || len > INT32_MAX) return WidePath();
  int32_t need = MultiByteToWide(kCodePageUTF8, 0, path, int32_t(len), nullptr, 0);
  WidePath out(size_t(need), u'\0');
  MultiByteToWide(kCodePageUTF8, 0, path, int32_t(len), out.data(), need);
  return out;
}

namespace {
std::atomic<uint64_t> gOpenForReadCount{0};
}

uint64_t OpenForReadCount() noexcept { return gOpenForReadCount.load(); }

int OpenFileForRead(const WidePath& path) noexcept {
  // Counted before the path is looked at, so failed opens count too. Relaxed order is enough
  // because no other data depends on the counter.
  gOpenForReadCount.fetch_add(1, std::memory_order_relaxed);
  try {
    std::string p = ToSystemPath(path);
    if (p.empty()) return -1;
    // O_NONBLOCK keeps a FIFO from waiting for a writer; fstat then refuses it.
    int fd = open(p.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st;
    // Checking the open descriptor rather than the path ensures that the file tested is the one
    // returned.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      return -1;
    }
    int flags = fcntl(fd, F_GETFL);
    // Non-blocking mode was wanted for open() alone, so the caller gets a descriptor without it.
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
  } catch (...) {
    return -1;
  }
}

int CreateFileForWrite(const WidePath& path) noexcept {
  try {
    std::string p = ToSystemPath(path);
    if (p.empty()) return -1;
    struct stat st;
    // lstat sees a symbolic link itself, so the link is unlinked and its target stays untouched.
    if (lstat(p.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return -1;
      if (unlink(p.c_str()) != 0) return -1;
    }
    // O_EXCL: what is opened is the new regular file, never something put in its place.
    int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    return fd;
  } catch (...) {
    return -1;
  }
}

void CloseFile(int fd) noexcept {
  if (fd >= 0) close(fd);
}

// Repeats read() until count bytes are in: asking for 100 with 60 left gets 60, then 0, and
// returns kShort with done 60. An error after some bytes is also kShort, while an end of file
// before the first byte is kShort with done 0. A count of 0 gives kDone without a system call.
IOResult ReadFully(int fd, void* buffer, uint64_t count, uint64_t* done) noexcept {
  uint8_t* p = static_cast<uint8_t*>(buffer);
  uint64_t got = 0;
  IOResult result = IOResult::kDone;
  while (got < count) {
    // Pieces of at most 1 GiB keep each request within what one read() can transfer and ssize_t
    // can report.
    size_t piece = count - got > 0x40000000u ? 0x40000000u : size_t(count - got);
    ssize_t n = read(fd, p + got, piece);
    // A signal interrupted the call before it moved anything, so the same piece is asked for
    // again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result = got == 0 ? IOResult::kFailed : IOResult::kShort;
      break;
    }
    if (n == 0) {
      result = IOResult::kShort;
      break;
    }
    got += uint64_t(n);
  }
  if (done != nullptr) *done = got;
  return result;
}

// Mirrors ReadFully: a partial write() is continued from where it stopped, and an error counts as
// kFailed only while nothing has been written.
IOResult WriteFully(int fd, const void* buffer, uint64_t count, uint64_t* done) noexcept {
  const uint8_t* p = static_cast<const uint8_t*>(buffer);
  uint64_t put = 0;
  IOResult result = IOResult::kDone;
  while (put < count) {
    size_t piece = count - put > 0x40000000u ? 0x40000000u : size_t(count - put);
    ssize_t n = write(fd, p + put, piece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result = put == 0 ? IOResult::kFailed : IOResult::kShort;
      break;
    }
    if (n == 0) {
      result = IOResult::kShort;
      break;
    }
    put += uint64_t(n);
  }
  if (done != nullptr) *done = put;
  return result;
}

bool SeekFile(int fd, uint64_t position) noexcept {
  // off_t is signed, so a larger position would turn negative.
  if (position > uint64_t(INT64_MAX)) return false;
  // lseek returns the new offset, so one comparison also catches its -1.
  return lseek(fd, off_t(position), SEEK_SET) == off_t(position);
}

bool TellFile(int fd, uint64_t* position) noexcept {
  off_t at = lseek(fd, 0, SEEK_CUR);
  if (at < 0) return false;
  *position = uint64_t(at);
  return true;
}

bool SyncFile(int fd) noexcept { return fsync(fd) == 0; }

bool StatPath(const WidePath& path, bool followLinks, FileStatus* status) noexcept {
  try {
    std::string p = ToSystemPath(path);
    if (p.empty()) return false;
    struct stat st;
    if ((followLinks ? stat(p.c_str(), &st) : lstat(p.c_str(), &st)) != 0) return false;
    if (status != nullptr) FillStatus(st, status);
    return true;
  } catch (...) {
    return false;
  }
}

bool StatOpenFile(int fd, FileStamp* stamp) noexcept {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return false;
  FillStamp(st, stamp);
  return true;
}

// Follows links, so the stamp can be compared with StatOpenFile's for a file opened through the
// same path.
bool StatPathStamp(const WidePath& path, FileStamp* stamp) noexcept {
  try {
    std::string p = ToSystemPath(path);
    struct stat st;
    if (p.empty() || stat(p.c_str(), &st) != 0) return false;
    FillStamp(st, stamp);
    return true;
  } catch (...) {
    return false;
  }
}

int CreateUniqueFile(const WidePath& folder, const char* prefix, WidePath* path) noexcept {
  try {
    std::string p = ToSystemPath(folder);
    if (p.empty()) return -1;
    if (p.back() != '/') p += '/';
    p += prefix;
    p += "XXXXXX";
    // mkostemp replaces the six X characters inside p, which afterwards holds the real path.
    int fd = mkostemp(p.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    // mkostemp makes the file private; give it the mode a newly created file gets.
    fchmod(fd, 0666 & ~CurrentUmask());
    // From here the file exists, so a failed conversion has to close and delete it before
    // reporting -1.
    try {
      *path = FromSystemPath(p.c_str());
    } catch (...) {
      close(fd);
      unlink(p.c_str());
      return -1;
    }
    return fd;
  } catch (...) {
    return -1;
  }
}

bool DeletePath(const WidePath& path) noexcept {
  try {
    std::string p = ToSystemPath(path);
    return !p.empty() && unlink(p.c_str()) == 0;
  } catch (...) {
    return false;
  }
}

bool MakeFolder(const WidePath& path) noexcept {
  try {
    std::string p = ToSystemPath(path);
    if (p.empty()) return false;
    if (mkdir(p.c_str(), 0777) == 0) return true;
    struct stat st;
    // errno is tested first because stat() may overwrite it. An existing folder, or a link to one,
    // counts as success.
    return errno == EEXIST && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  } catch (...) {
    return false;
  }
}

// Works through the prefixes that end before a '/' and then the whole path: "/a/b" tries "/a" and
// "/a/b". Starting at 1 keeps the leading '/' from yielding an empty part.
bool MakeFolderAndParents(const WidePath& path) noexcept {
  try {
    std::string p = ToSystemPath(path);
    if (p.empty()) return false;
    for (size_t i = 1; i <= p.size(); ++i) {
      if (i < p.size() && p[i] != '/') continue;
      std::string part = p.substr(0, i);
      struct stat st;
      if (stat(part.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) return false;
        continue;
      }
      // EEXIST can mean that another process made the folder after the stat() above; the check
      // after the loop decides.
      if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  } catch (...) {
    return false;
  }
}

bool ResolveLink(const WidePath& path, WidePath* target) {
  std::string p = ToSystemPath(path);
  if (p.empty()) return false;
  struct stat st;
  if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
  // realpath allocates its result, which has to be freed on the normal path and when the
  // conversion throws.
  char* resolved = realpath(p.c_str(), nullptr);
  if (resolved == nullptr) return false;
  WidePath out;
  try {
    out = FromSystemPath(resolved);
  } catch (...) {
    std::free(resolved);
    throw;
  }
  std::free(resolved);
  *target = std::move(out);
  return true;
}

bool MoveFileReplacing(const WidePath& destination, const WidePath& source) noexcept {
  try {
    std::string dst = ToSystemPath(destination);
    std::string src = ToSystemPath(source);
    if (dst.empty() || src.empty()) return false;
    // O_NONBLOCK keeps a FIFO given as source from blocking the open; the regular-file check then
    // refuses it.
    int fd = open(src.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st;
    bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    bool synced = regular && fsync(fd) == 0;
    close(fd);
    if (!synced) return false;
    if (rename(src.c_str(), dst.c_str()) == 0) {
      SyncFolder(ParentOf(dst));
      return true;
    }
    // errno is still the one from rename(). EXDEV means two file systems, the one case where
    // copying helps.
    if (errno != EXDEV) return false;
    if (!CopyAcross(src, dst)) return false;
    SyncFolder(ParentOf(dst));
    // The source goes last, once the complete copy stands under the destination's name.
    unlink(src.c_str());
    return true;
  } catch (...) {
    return false;
  }
}

FolderReader::~FolderReader() { Close(); }

// Closing first lets one reader be used for several folders in turn without leaking the earlier
// stream.
bool FolderReader::Open(const WidePath& folder) noexcept {
  Close();
  try {
    std::string p = ToSystemPath(folder);
    if (p.empty()) return false;
    dir_ = opendir(p.c_str());
    return dir_ != nullptr;
  } catch (...) {
    return false;
  }
}

// Returns false for a reader that is not open as well as at the end. Both outputs are left alone
// then.
bool FolderReader::Next(WidePath* name, FileStatus* status) {
  DIR* dir = static_cast<DIR*>(dir_);
  if (dir == nullptr) return false;
  for (;;) {
    errno = 0;
    struct dirent* entry = readdir(dir);
    if (entry == nullptr) return false;
    const char* n = entry->d_name;
    if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0) continue;
    struct stat st;
    if (fstatat(dirfd(dir), n, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // vanished meanwhile
    FillStatus(st, status);
    *name = FromSystemPath(n);
    return true;
  }
}

// Clearing the pointer makes a repeated call harmless, which Open and the destructor depend on.
void FolderReader::Close() noexcept {
  if (dir_ != nullptr) closedir(static_cast<DIR*>(dir_));
  dir_ = nullptr;
}

}  // namespace platform
