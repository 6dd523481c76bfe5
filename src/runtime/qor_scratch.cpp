/*
 * Gives byte-range access to blocks that live in engine memory, in bytes supplied by the caller or
 * behind the host's scratch callbacks. Read and Write cut a range at chunk borders and, for each
 * piece, acquire a pointer, copy and release. MakeScratch tries the host first and turns to engine
 * memory only when the host provides no block.
 */
#include "runtime/qor_scratch.h"

#include "runtime/memory_kernels.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"

void QORScratch::Release(uint64_t, uint64_t, uint8_t, void*) {}

// Subtracting instead of adding keeps the test from wrapping. In a block of 100, offset 90 with
// length 20 fails because only 10 bytes remain; offset 100 with length 0 passes.
void QORScratch::CheckRange(uint64_t offset, uint64_t length) const {
  if (offset > size_ || length > size_ - offset) ThrowQORError(QOR_ERR_PARM);
}

// Compares the chunk numbers of the first and last byte: with chunks of 64, offset 60 and length 4
// end at byte 63 and fit, while length 5 reaches byte 64 and does not.
bool QORScratch::InOneChunk(uint64_t offset, uint64_t length) const noexcept {
  if (chunkSize_ == 0) return false;
  if (length == 0) return true;
  return offset / chunkSize_ == (offset + length - 1) / chunkSize_;
}

namespace {

// Walks [offset, offset + length) one chunk at a time: `piece` gets each range and where it
// starts in the caller's buffer.
template <class Piece>
void ForEachChunk(uint64_t chunkSize, uint64_t offset, uint64_t length, Piece&& piece) {
  // With chunks of 64, offset 60 and length 70 give pieces of 4, 64 and 2 bytes at 60, 64 and 128.
  // The chunk size must not be 0.
  for (uint64_t done = 0; done < length;) {
    const uint64_t room = chunkSize - (offset + done) % chunkSize;
    const uint64_t n = room < length - done ? room : length - done;
    piece(offset + done, n, done);
    done += n;
  }
}

}  // namespace

void QORScratch::Read(uint64_t offset, uint64_t length, void* destination) {
  // A sum that wraps is 'gen ', a range past the end 'parm'; a zero length returns before the
  // range check.
  if (offset + length < offset) ThrowQORError(QOR_ERR_GEN);
  if (length == 0) return;
  CheckRange(offset, length);
  uint8_t* out = static_cast<uint8_t*>(destination);
  ForEachChunk(chunkSize_, offset, length, [&](uint64_t at, uint64_t n, uint64_t done) {
    void* p = Acquire(at, n, 0);
    // The result is held until Release has run, so a refused copy still gives its piece back.
    const int32_t refused = CheckedCopy(p, out + done, n, n);
    Release(at, n, 0, p);
    if (refused != 0) ThrowQORError(QOR_ERR_PARM);
  });
}

void QORScratch::Write(uint64_t offset, uint64_t length, const void* source) {
  if (offset + length < offset) ThrowQORError(QOR_ERR_GEN);
  if (length == 0) return;
  CheckRange(offset, length);
  const uint8_t* in = static_cast<const uint8_t*>(source);
  ForEachChunk(chunkSize_, offset, length, [&](uint64_t at, uint64_t n, uint64_t done) {
    void* p = Acquire(at, n, 1);
    const int32_t refused = CheckedCopy(in + done, p, n, n);
    Release(at, n, 1, p);
    // Pieces written before the failing one stay written.
    if (refused != 0) ThrowQORError(QOR_ERR_PARM);
  });
}

QORMemoryScratch* QORMemoryScratch::Make(QORGlobals* engine, uint64_t size) {
  QORMemoryScratch* block = new (engine) QORMemoryScratch(engine, size);
  try {
    block->data_ = engine->Allocate(size);
  } catch (...) {
    delete block;
    throw;
  }
  return block;
}

QORMemoryScratch::~QORMemoryScratch() {
  // Goes through the owner, so the block must be destroyed before its engine.
  if (data_ != nullptr) Owner()->Free(data_);
}

void* QORMemoryScratch::Acquire(uint64_t offset, uint64_t length, uint8_t) {
  CheckRange(offset, length);
  return static_cast<uint8_t*>(data_) + offset;
}

void* QORROMScratch::Acquire(uint64_t offset, uint64_t length, uint8_t) {
  CheckRange(offset, length);
  return static_cast<uint8_t*>(data_) + offset;
}

QORClientScratch* QORClientScratch::Make(QORGlobals* engine, uint64_t size, uint32_t granule) {
  QORScratchNewProc make = engine->ScratchNew();
  // Null tells the caller that the host has no block to offer; the callback takes a 32-bit size.
  if (make == nullptr || size > UINT32_MAX) return nullptr;
  void* handle = nullptr;
  // Starts as the whole size, so a host that leaves it alone gets a single chunk.
  uint32_t chunk = uint32_t(size);
  int32_t code = make(&handle, uint32_t(size), granule, &chunk);
  if (code != 0) ThrowQORError(uint32_t(code));
  if (handle == nullptr) return nullptr;
  QORScratchDisposeProc dispose = engine->ScratchDispose();
  // A chunk size of 0 gives no usable block: the range arithmetic would divide by it.
  if (chunk == 0) {
    if (dispose != nullptr) dispose(handle);
    ThrowQORError(QOR_ERR_SCRF);
  }
  // Until the object exists nothing else owns the handle, so a failed allocation must dispose of
  // it here; afterwards the destructor does.
  try {
    return new (engine) QORClientScratch(engine, size, chunk, handle);
  } catch (...) {
    if (dispose != nullptr) dispose(handle);
    throw;
  }
}

QORClientScratch::~QORClientScratch() {
  QORScratchDisposeProc dispose = Owner()->ScratchDispose();
  if (dispose != nullptr && data_ != nullptr) dispose(data_);
}

void* QORClientScratch::Acquire(uint64_t offset, uint64_t length, uint8_t forWrite) {
  CheckRange(offset, length);
  QORScratchAccessProc access = Owner()->ScratchAccess();
  if (access == nullptr) ThrowQORError(QOR_ERR_SCRF);
  void* pointer = nullptr;
  int32_t code = access(data_, offset, length, forWrite, &pointer);
  if (code != 0) ThrowQORError(uint32_t(code));
  // The access itself succeeded, so it is paired with a release before the error is raised. A null
  // pointer is accepted for length 0.
  if (pointer == nullptr && length != 0) {
    QORScratchReleaseProc release = Owner()->ScratchRelease();
    if (release != nullptr) release(data_, offset, length, forWrite, pointer);
    ThrowQORError(QOR_ERR_SCRF);
  }
  return pointer;
}

void QORClientScratch::Release(uint64_t offset, uint64_t length, uint8_t forWrite, void* pointer) {
  QORScratchReleaseProc release = Owner()->ScratchRelease();
  if (release != nullptr) release(data_, offset, length, forWrite, pointer);
}

QORScratch* MakeScratch(QORGlobals* engine, uint64_t size, uint32_t granule, uint8_t noFallback) {
  // A failure code from the host is raised through here and does not lead to the fallback.
  QORScratch* block = QORClientScratch::Make(engine, size, granule);
  if (block != nullptr) return block;
  if (noFallback) return nullptr;
  return QORMemoryScratch::Make(engine, size);
}

QORScratch* MakeROMScratch(QORGlobals* engine, uint64_t size, const void* bytes) {
  return new (engine) QORROMScratch(engine, size, bytes);
}
