/*
 * Holds an advisory flock on a lock file, shared or exclusive, from Acquire until Release; the
 * file is created if needed and left in place.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

bool FileLock::Acquire(const WidePath& lockFile, bool exclusive) noexcept {
  // Drops any lock already held, so a failed Acquire leaves none.
  Release();
  try {
    std::string p = ToSystemPath(lockFile);
    if (p.empty()) return false;
    int fd = open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0666);
    // A reader may lack write permission on a lock file another user's process made.
    if (fd < 0 && !exclusive) fd = open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) return false;
    int r;
    do {
      // Blocks until the lock is granted; a signal may interrupt the wait, which then restarts.
      r = flock(fd, exclusive ? LOCK_EX : LOCK_SH);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
      close(fd);
      return false;
    }
    fd_ = fd;
    return true;
  } catch (...) {
    return false;
  }
}

void FileLock::Release() noexcept {
  if (fd_ < 0) return;
  flock(fd_, LOCK_UN);
  close(fd_);
  fd_ = -1;
}

}  // namespace platform
