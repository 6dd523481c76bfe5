/*
 * Presents a base profile with one span of its bytes replaced by an owned copy. Reads are split at
 * the window's edges between base and copy, while locks go straight to the base unless they touch
 * the window. MakeDeltaProfile first searches the engine's live deltas for one to unwrap or share,
 * and only then builds a new one. A delta holds a reference to its base until DropReferences or
 * the destructor gives it up.
 */
#include "profile/delta_profile.h"

#include <cstring>

#include "runtime/memory_kernels.h"
#include "runtime/qor_exception.h"

QORDeltaProfile::QORDeltaProfile(QORGlobals* engine, QORProfile* base, uint32_t offset,
                                 uint32_t length)
    : QORProfile(engine, QORObjectList::kDeltaProfiles),
      base_(Referenced(base)),
      windowOffset_(offset),
      windowLength_(length) {}

QORDeltaProfile::~QORDeltaProfile() {
  if (base_) base_->UnReference();
  Engine()->Free(window_);
}

void QORDeltaProfile::Validate(QORGlobals* engine) {
  if (base_) ValidateOwner(base_, engine);
}

void QORDeltaProfile::DropReferences() {
  if (base_) {
    QORProfile* base = base_;
    // Cleared before the release, so that nothing the release sets off finds the old base here and
    // the destructor does not release it again.
    base_ = nullptr;
    base->UnReference();
  }
}

void QORDeltaProfile::ReadData(uint32_t offset, uint32_t length, void* destination) {
  auto* out = static_cast<uint8_t*>(destination);
  // The ends are 64-bit because offset + length can exceed 32 bits.
  const uint64_t start = offset, end = uint64_t(offset) + length;
  const uint64_t wStart = windowOffset_, wEnd = uint64_t(windowOffset_) + windowLength_;
  if (!base_) ThrowQORError(QOR_ERR_GEN);
  // Before the window, inside it, after it; empty parts are skipped.
  const uint64_t beforeEnd = end < wStart ? end : wStart;
  // For a window [100, 110), reading 20 bytes at 95 takes 5 from the base, 10 from the window into
  // out + 5, and 5 from the base at 110 into out + 15.
  if (start < beforeEnd) base_->ReadData(uint32_t(start), uint32_t(beforeEnd - start), out);
  const uint64_t inStart = start > wStart ? start : wStart;
  const uint64_t inEnd = end < wEnd ? end : wEnd;
  if (inStart < inEnd) {
    if (CheckedCopy(window_ + (inStart - wStart), out + (inStart - start), inEnd - inStart,
                    inEnd - inStart) != 0)
      ThrowQORError(QOR_ERR_PARM);
  }
  const uint64_t afterStart = start > wEnd ? start : wEnd;
  if (afterStart < end)
    base_->ReadData(uint32_t(afterStart), uint32_t(end - afterStart), out + (afterStart - start));
}

bool QORDeltaProfile::OverlapsWindow(uint32_t offset, uint32_t length) const noexcept {
  // Both ranges are half-open, so a request ending where the window starts, or starting where it
  // ends, does not overlap.
  return uint64_t(offset) + length > windowOffset_ &&
         uint64_t(offset) < uint64_t(windowOffset_) + windowLength_;
}

const uint8_t* QORDeltaProfile::LockData(uint32_t offset, uint32_t length) {
  if (OverlapsWindow(offset, length) || !base_) return QORProfile::LockData(offset, length);
  return base_->LockData(offset, length);
}

void QORDeltaProfile::UnlockData(uint32_t offset, uint32_t length, const uint8_t* pointer) {
  // The same test as in LockData, so that a pointer goes back to the side that handed it out;
  // offset and length must be those of the lock.
  if (OverlapsWindow(offset, length) || !base_) return QORProfile::UnlockData(offset, length, pointer);
  base_->UnlockData(offset, length, pointer);
}

QORProfile* MakeDeltaProfile(QORGlobals* engine, QORProfile* base, uint32_t offset,
                             uint32_t length, const uint8_t* bytes) {
  if (!base || (length && !bytes)) ThrowQORError(QOR_ERR_PARM);
  QORPooled* const head = *engine->ListHead(QORObjectList::kDeltaProfiles);
  for (QORPooled* p = head; p; p = p->NextOfKind()) {
    auto* d = static_cast<QORDeltaProfile*>(p);
    // The given base is itself a delta over this very window, so its replacement bytes would be
    // hidden completely; building on its base avoids the extra layer.
    if (d == base && d->windowOffset_ == offset && d->windowLength_ == length && d->base_) {
      base = d->base_;
      break;
    }
  }
  for (QORPooled* p = *engine->ListHead(QORObjectList::kDeltaProfiles); p; p = p->NextOfKind()) {
    auto* d = static_cast<QORDeltaProfile*>(p);
    if (d->base_ == base && d->windowOffset_ == offset && d->windowLength_ == length &&
        (length == 0 || std::memcmp(d->window_, bytes, length) == 0))
      return Referenced<QORProfile>(d);
  }
  auto* delta = new (engine) QORDeltaProfile(engine, base, offset, length);
  // Owns the new object's reference, so an exception in the steps below releases it.
  QORRef<QORProfile> hold(delta);
  delta->window_ = static_cast<uint8_t*>(engine->Allocate(length));
  if (CheckedCopy(bytes, delta->window_, length, length) != 0) ThrowQORError(QOR_ERR_PARM);
  // Comes after the window is filled, because reads of this profile can draw on it.
  delta->ReadHeader();
  return hold.Release();
}
