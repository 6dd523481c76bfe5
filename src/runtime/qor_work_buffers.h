#pragma once
// Temporary buffers (small ones inline, larger ones from the engine allocator) and the
// 8 KB stack work areas with their stack-room check.

#include <cstdint>

#include "runtime/qor_apply_context.h"

class QORGlobals;

class QORTempBuffer {
 public:
  // Up to 256 bytes inline; more from the engine allocator ('memF').
  QORTempBuffer(QORGlobals* engine, uint64_t size);
  ~QORTempBuffer();
  QORTempBuffer(const QORTempBuffer&) = delete;
  // Gives this buffer fresh storage of the source's size; the source's heap contents are not
  // copied (its inline bytes are).
  QORTempBuffer& operator=(const QORTempBuffer& source);

  uint8_t* Data() const noexcept { return data_; }
  uint64_t Size() const noexcept { return size_; }
  bool OnHeap() const noexcept { return onHeap_ != 0; }

  static constexpr uint64_t kInlineSize = 256;

 private:
  uint8_t* data_;
  QORGlobals* engine_;
  uint8_t onHeap_;
  uint64_t size_;
  uint8_t inline_[kInlineSize];
};

// Stack bytes that the work areas demand when the check is on (n 0 asks for this).
inline constexpr uint32_t kQORDefaultStackRoom = 14944;

// With the context's check on: 'stkF' when less than n bytes (0: 14944) of stack remain.
void CheckStackRoom(const QORApplyContext* context, uint32_t bytes);

class QORStackBuffer {
 public:
  explicit QORStackBuffer(const QORApplyContext* context);
  QORStackBuffer(const QORStackBuffer&) = delete;
  QORStackBuffer& operator=(const QORStackBuffer&) = delete;

  uint8_t* Data() const noexcept { return data_; }
  uint32_t Size() const noexcept { return size_; }

  static constexpr uint32_t kSize = 8192;

 private:
  uint8_t* data_;
  uint32_t size_;
  uint8_t area_[kSize + 15];
};

// A staging area from which callers carve consecutive blocks at the cursor.
struct QORStackPool {
  explicit QORStackPool(const QORApplyContext* context);
  QORStackPool(const QORStackPool&) = delete;
  QORStackPool& operator=(const QORStackPool&) = delete;

  uint8_t* cursor;
  uint32_t remaining;
  uint8_t* start;
  uint32_t size;
  uint8_t area[QORStackBuffer::kSize + 15];
};
