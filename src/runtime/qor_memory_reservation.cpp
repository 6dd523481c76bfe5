/*
 * Counts the bytes reserved with the host and settles each reservation when its scope ends. The
 * constructor asks the host first and counts the bytes only when granted; the destructor compares
 * commit growth with the request and moves the count up or down. The tracker must outlive its
 * reservations, and the engine the tracker.
 */
#include "runtime/qor_memory_reservation.h"

#include "platform/memory_status.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"

namespace {

// The callback takes a signed 32-bit delta: larger releases go in several calls.
void GiveBack(QORReserveMemoryProc reserve, uint32_t bytes) noexcept {
  while (bytes != 0) {
    const uint32_t step = bytes > INT32_MAX ? INT32_MAX : bytes;
    reserve(-static_cast<int32_t>(step));
    bytes -= step;
  }
}

}  // namespace

QORMemoryTracker::~QORMemoryTracker() { Release(reserved_); }

void QORMemoryTracker::Release(uint32_t bytes) noexcept {
  if (bytes > reserved_) bytes = reserved_;
  if (bytes == 0) return;
  if (QORReserveMemoryProc reserve = engine_->ReserveMemory()) GiveBack(reserve, bytes);
  reserved_ -= bytes;
}

QORMemoryReservation::QORMemoryReservation(QORMemoryTracker& tracker, uint32_t bytes)
    : tracker_(tracker), bytes_(bytes), baseline_(0) {
  // The callback's delta is 32-bit signed and the tracker counts in 32 bits.
  if (bytes > INT32_MAX || bytes > UINT32_MAX - tracker.reserved_) ThrowQORError(QOR_ERR_MEMF);
  QORReserveMemoryProc reserve = tracker.engine_->ReserveMemory();
  if (reserve != nullptr && reserve(static_cast<int32_t>(bytes)) == 0) ThrowQORError(QOR_ERR_MEMF);
  tracker.reserved_ += bytes;
  // Taken after the host has answered, so that commit charge from the callback itself is not
  // counted as growth.
  baseline_ = platform::CommitCharge();
}

QORMemoryReservation::~QORMemoryReservation() {
  const uint64_t now = platform::CommitCharge();
  if (now < baseline_) return;
  const uint64_t growth = now - baseline_;
  const uint64_t n = bytes_;
  // With 100 bytes reserved, growth of 250 asks for 150 more, growth of 40 gives 60 back, and
  // growth of 301 or a shrink leaves the count alone.
  if (growth > 3 * n) return;
  if (growth > n) {
    const uint64_t more = growth - n;
    if (more > INT32_MAX || more > UINT32_MAX - tracker_.reserved_) return;
    QORReserveMemoryProc reserve = tracker_.engine_->ReserveMemory();
    if (reserve == nullptr || reserve(static_cast<int32_t>(more)) != 0)
      tracker_.reserved_ += static_cast<uint32_t>(more);
  } else if (growth < n) {
    tracker_.Release(static_cast<uint32_t>(n - growth));
  }
}
