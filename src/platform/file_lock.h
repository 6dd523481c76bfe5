#pragma once
// Advisory whole-file locks between processes (flock) on a side file that only exists to be
// locked, so that the file it guards can be replaced by renaming while the lock is held.

#include "platform/file_system.h"

namespace platform {

class FileLock {
 public:
  FileLock() noexcept = default;
  ~FileLock() { Release(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Opens (creating it when missing) the lock file and waits for the lock: exclusive for a
  // writer, shared for readers. False when the file cannot be opened or locked.
  bool Acquire(const WidePath& lockFile, bool exclusive) noexcept;
  void Release() noexcept;

 private:
  int fd_ = -1;
};

}  // namespace platform
