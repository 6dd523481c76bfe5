/*
 * Moves whole files between memory and the file system, turning a failed system call into a
 * message in the caller's error string. Reading takes a regular file or standard input and gathers
 * chunks up to a byte limit. Writing resolves symbolic links first, then examines what lies at the
 * end and picks a route: a temporary file renamed over a regular or missing file, or direct writes
 * to a device or FIFO. Nothing is kept between calls.
 */
#include "host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {

// As the kernel allows when it resolves a path.
constexpr int kMaxLinkHops = 40;

// Reads errno, so it must run before a close or unlink that could change it.
std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

bool WriteAll(int fd, const std::vector<uint8_t>& bytes, const std::string& name, std::string& error) {
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take only part of the data: of 100 bytes it may accept 60, and the next call then
    // starts at offset 60 with 40 left.
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = SystemError("cannot write " + name);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Reads to the end; false when more than limit bytes follow.
bool ReadAll(int fd, uint64_t limit, std::vector<uint8_t>& bytes, const std::string& name, std::string& error) {
  constexpr size_t kChunk = 1 << 16;
  for (;;) {
    const size_t at = bytes.size();
    if (at > limit) {
      error = name + " is larger than " + std::to_string(limit) + " bytes";
      return false;
    }
    // Asks for one byte beyond the limit, to tell a file of exactly limit bytes from a longer one.
    // With limit 10 the first read has room for 11: getting 11 fails the check above in the next
    // round, getting 10 leaves room for 1 and the next read returns 0.
    const size_t room = static_cast<size_t>(std::min<uint64_t>(kChunk, limit + 1 - at));
    bytes.resize(at + room);
    const ssize_t n = read(fd, bytes.data() + at, room);
    if (n < 0 && errno == EINTR) {
      bytes.resize(at);
      continue;
    }
    if (n < 0) {
      bytes.resize(at);
      error = SystemError("cannot read " + name);
      return false;
    }
    bytes.resize(at + static_cast<size_t>(n));
    if (n == 0) return true;
  }
}

std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The path a chain of symbolic links ends at (the path itself when it is none). The end may
// be missing: writing through a dangling link creates its target.
bool FollowLinks(const std::string& path, std::string& target, std::string& error) {
  target = path;
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    struct stat st {};
    // A failed lstat also ends the walk as a success: WriteOutputFile examines target again and
    // tells a missing file from an error.
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    char buffer[PATH_MAX];
    const ssize_t n = readlink(target.c_str(), buffer, sizeof buffer);
    // readlink cuts a long path silently, so a full buffer may hold only part of it and is
    // refused.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) {
      error = SystemError("cannot read the link " + target);
      return false;
    }
    const std::string link(buffer, static_cast<size_t>(n));
    // A relative link counts from the folder that holds it: /a/b/x pointing at ../c becomes
    // /a/b/../c.
    target = link[0] == '/' ? link : Folder(target) + "/" + link;
  }
  error = path + " is a chain of more than " + std::to_string(kMaxLinkHops) + " symbolic links";
  return false;
}

// A new file beside path with the given mode, renamed over path once complete.
bool ReplaceFile(const std::string& path, mode_t mode, const std::vector<uint8_t>& bytes, std::string& error) {
  std::string temp = path + ".XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  // The same folder means the same file system, which rename needs to swap the file in one step.
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    error = SystemError("cannot create a file beside " + path);
    return false;
  }
  temp = name.data();
  bool ok = WriteAll(fd, bytes, temp, error);
  // mkstemp creates the file for its owner alone, so the wanted mode has to be set explicitly.
  if (ok && fchmod(fd, mode) != 0) {
    error = SystemError("cannot set the permissions of " + temp);
    ok = false;
  }
  // The data must reach the disk before the rename makes it the visible file.
  if (ok && fsync(fd) != 0) {
    error = SystemError("cannot write " + temp);
    ok = false;
  }
  // Closes after a failure too; testing ok keeps the first error message.
  if (close(fd) != 0 && ok) {
    error = SystemError("cannot write " + temp);
    ok = false;
  }
  if (ok && rename(temp.c_str(), path.c_str()) != 0) {
    error = SystemError("cannot replace " + path);
    ok = false;
  }
  if (!ok) unlink(temp.c_str());
  return ok;
}

bool WriteInPlace(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = SystemError("cannot open " + path);
    return false;
  }
  bool ok = WriteAll(fd, bytes, path, error);
  if (close(fd) != 0 && ok) {
    error = SystemError("cannot write " + path);
    ok = false;
  }
  return ok;
}

// umask can only be read by setting it, so the old value is put back at once. A mask of 022 gives
// 0644.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool ReadInputFile(const std::string& path, uint64_t limit, std::vector<uint8_t>& bytes, std::string& error) {
  bytes.clear();
  if (path == "-") return ReadAll(STDIN_FILENO, limit, bytes, "standard input", error);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = SystemError("cannot open " + path);
    return false;
  }
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!ok) error = path + " is not a regular file";
  // Refuses a large file before reading it; ReadAll still enforces the limit if the file grows
  // meanwhile.
  if (ok && (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > limit)) {
    error = path + " is larger than " + std::to_string(limit) + " bytes";
    ok = false;
  }
  if (ok) {
    bytes.reserve(static_cast<size_t>(st.st_size));
    ok = ReadAll(fd, limit, bytes, path, error);
  }
  close(fd);
  if (!ok) bytes.clear();
  return ok;
}

bool WriteOutputFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  if (path == "-") return WriteAll(STDOUT_FILENO, bytes, "standard output", error);
  std::string target;
  if (!FollowLinks(path, target, error)) return false;
  struct stat st {};
  if (lstat(target.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      error = SystemError("cannot examine " + target);
      return false;
    }
    return ReplaceFile(target, NewFileMode(), bytes, error);
  }
  if (S_ISREG(st.st_mode)) return ReplaceFile(target, st.st_mode & 07777, bytes, error);
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode)) return WriteInPlace(target, bytes, error);
  error = target + (S_ISDIR(st.st_mode) ? " is a folder" : " is neither a file, a device nor a FIFO");
  return false;
}
