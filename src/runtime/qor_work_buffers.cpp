/*
 * Supplies scratch memory of two kinds. QORTempBuffer owns a block whose onHeap_ flag alone
 * decides whether data_ goes back to the engine. The stack areas carry their bytes inside the
 * object and call CheckStackRoom first, so a shortage ends in 'stkF' before their pointers are
 * set.
 */
#include "runtime/qor_work_buffers.h"

#include <cstring>

#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"

namespace {

// Adds 15 and clears the low four bits: 0x1001 becomes 0x1010, 0x1000 stays. The 15 spare bytes in
// each area keep all 8192 usable after the shift.
uint8_t* Align16(uint8_t* p) {
  return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + 15) & ~uintptr_t{15});
}

}  // namespace

QORTempBuffer::QORTempBuffer(QORGlobals* engine, uint64_t size)
    : data_(inline_), engine_(engine), onHeap_(0), size_(size), inline_{} {
  if (size > kInlineSize) {
    data_ = static_cast<uint8_t*>(engine->Allocate(size));
    onHeap_ = 1;
  }
}

QORTempBuffer::~QORTempBuffer() {
  if (onHeap_ != 0) engine_->Free(data_);
}

QORTempBuffer& QORTempBuffer::operator=(const QORTempBuffer& source) {
  if (this == &source) return *this;
  if (onHeap_ != 0) engine_->Free(data_);
  // Back to the inline state before allocating: if Allocate throws, the destructor must not free
  // the old block again.
  data_ = inline_;
  onHeap_ = 0;
  engine_ = source.engine_;
  size_ = source.size_;
  std::memcpy(inline_, source.inline_, sizeof inline_);
  if (source.onHeap_ != 0) {
    size_ = 0;  // until the new block exists, nothing is held
    data_ = static_cast<uint8_t*>(engine_->Allocate(source.size_ == 0 ? 1 : source.size_));
    onHeap_ = 1;
    size_ = source.size_;
  }
  return *this;
}

void CheckStackRoom(const QORApplyContext* context, uint32_t bytes) {
  if (context == nullptr || context->stackCheck == 0) return;
  if (bytes == 0) bytes = kQORDefaultStackRoom;
  const uint64_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  // The distance is taken in whichever direction is positive, so stackBase may be either end of
  // the stack.
  const uint64_t used = here > context->stackBase ? here - context->stackBase : context->stackBase - here;
  // Signed, so that use beyond stackSize gives a negative room instead of a huge one.
  const int64_t room = static_cast<int64_t>(context->stackSize) - static_cast<int64_t>(used);
  if (room < static_cast<int64_t>(bytes)) ThrowQORError(QOR_ERR_STKF);
}

QORStackBuffer::QORStackBuffer(const QORApplyContext* context) : data_(nullptr), size_(0), area_{} {
  CheckStackRoom(context, kQORDefaultStackRoom);
  data_ = Align16(area_);
  size_ = kSize;
}

QORStackPool::QORStackPool(const QORApplyContext* context)
    : cursor(nullptr), remaining(0), start(nullptr), size(0), area{} {
  CheckStackRoom(context, kQORDefaultStackRoom);
  start = cursor = Align16(area);
  remaining = size = QORStackBuffer::kSize;
}
