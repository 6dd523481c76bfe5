#pragma once
// Scratch blocks: byte blocks reached only by acquiring and releasing ranges, kept
// in engine memory, in memory the host manages through its scratch callbacks, or
// laid over read-only bytes the caller keeps.

#include <cstdint>

#include "runtime/qor_root.h"

class QORScratch : public QORRoot {
 public:
  QORScratch(QORGlobals* engine, uint64_t size, uint64_t chunkSize, void* data) noexcept
      : QORRoot(engine), size_(size), chunkSize_(chunkSize), data_(data) {}

  // A pointer to [offset, offset + length); the range must lie inside the block
  // ('parm' otherwise).
  virtual void* Acquire(uint64_t offset, uint64_t length, uint8_t forWrite) = 0;
  // Ends an acquire of the same range, flag and pointer.
  virtual void Release(uint64_t offset, uint64_t length, uint8_t forWrite, void* pointer);

  // Copies between the block and a caller buffer, one chunk per acquire. 'gen ' when
  // offset + length wraps; 'parm' when the range leaves the block or a copy is refused.
  void Read(uint64_t offset, uint64_t length, void* destination);
  void Write(uint64_t offset, uint64_t length, const void* source);
  // True when the range can be acquired in one piece.
  bool InOneChunk(uint64_t offset, uint64_t length) const noexcept;

  uint64_t Size() const noexcept { return size_; }
  uint64_t ChunkSize() const noexcept { return chunkSize_; }

 protected:
  void CheckRange(uint64_t offset, uint64_t length) const;

  uint64_t size_;
  uint64_t chunkSize_;
  void* data_;  // the bytes, or the host's handle
};

// One chunk of engine memory.
class QORMemoryScratch : public QORScratch {
 public:
  // 'memF' when the engine allocator refuses.
  static QORMemoryScratch* Make(QORGlobals* engine, uint64_t size);
  ~QORMemoryScratch() override;
  void* Acquire(uint64_t offset, uint64_t length, uint8_t forWrite) override;

 private:
  QORMemoryScratch(QORGlobals* engine, uint64_t size) noexcept : QORScratch(engine, size, size, nullptr) {}
};

// Read-only bytes the caller keeps alive at least as long as the block.
class QORROMScratch : public QORScratch {
 public:
  QORROMScratch(QORGlobals* engine, uint64_t size, const void* bytes) noexcept
      : QORScratch(engine, size, size, const_cast<void*>(bytes)) {}
  void* Acquire(uint64_t offset, uint64_t length, uint8_t forWrite) override;
};

// A block of the host's, reached through its access and release callbacks.
class QORClientScratch : public QORScratch {
 public:
  // Null when the engine has no new callback, the host declines (null handle) or the
  // size does not fit the host's 32 bits. A non-zero result of new is raised as it
  // is; a chunk size of 0 is refused ('scrF', the handle disposed).
  static QORClientScratch* Make(QORGlobals* engine, uint64_t size, uint32_t granule);
  ~QORClientScratch() override;
  // The host's code when access fails; 'scrF' when it yields no memory.
  void* Acquire(uint64_t offset, uint64_t length, uint8_t forWrite) override;
  void Release(uint64_t offset, uint64_t length, uint8_t forWrite, void* pointer) override;

 private:
  QORClientScratch(QORGlobals* engine, uint64_t size, uint64_t chunkSize, void* handle) noexcept
      : QORScratch(engine, size, chunkSize, handle) {}
};

// A host block first; without one, engine memory unless noFallback is set (then null).
QORScratch* MakeScratch(QORGlobals* engine, uint64_t size, uint32_t granule, uint8_t noFallback);
QORScratch* MakeROMScratch(QORGlobals* engine, uint64_t size, const void* bytes);

// Holds one acquired range for a scope; released on every way out.
class QORScratchLock {
 public:
  QORScratchLock(QORScratch* scratch, uint64_t offset, uint64_t length, uint8_t forWrite)
      : scratch_(scratch), offset_(offset), length_(length), forWrite_(forWrite),
        pointer_(scratch->Acquire(offset, length, forWrite)) {}
  ~QORScratchLock() { scratch_->Release(offset_, length_, forWrite_, pointer_); }
  QORScratchLock(const QORScratchLock&) = delete;
  QORScratchLock& operator=(const QORScratchLock&) = delete;

  void* Pointer() const noexcept { return pointer_; }

 private:
  QORScratch* scratch_;
  uint64_t offset_;
  uint64_t length_;
  uint8_t forWrite_;
  void* pointer_;
};
