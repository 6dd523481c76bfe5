/*
 * Keeps the hooks in an intrusive doubly linked list, so they link and unlink in constant time
 * without allocating.
 */
#include "runtime/dux_lazy_terminate.h"

namespace DUX_T_MT {

constinit LazyTerminateList gLazyTerminateList{};

LazyTerminate::LazyTerminate() noexcept : next_(gLazyTerminateList.first), owner_(&gLazyTerminateList) {
  if (next_) next_->previous_ = this;
  owner_->first = this;
  ++owner_->count;
}

LazyTerminate::~LazyTerminate() {
  if (!owner_) return;
  // Without a previous hook this one is the head, so first has to move on.
  if (previous_) {
    previous_->next_ = next_;
  } else {
    owner_->first = next_;
  }
  if (next_) next_->previous_ = previous_;
  --owner_->count;
  owner_ = nullptr;
}

}  // namespace DUX_T_MT
