#pragma once
// The scope holder of one reference to a pooled object (or of none).

#include "runtime/qor_pooled.h"

// Takes over one reference the caller already holds (or none, when null) and releases it at
// the end of the scope.
template <class T = QORPooled>
class QORRef {
 public:
  explicit QORRef(T* object = nullptr) noexcept : object_(object) {}
  ~QORRef() {
    if (object_) object_->UnReference();
  }
  QORRef(const QORRef&) = delete;
  QORRef& operator=(const QORRef&) = delete;

  T* Get() const noexcept { return object_; }
  T* operator->() const noexcept { return object_; }
  // Hands the reference back to the caller.
  T* Release() noexcept {
    T* o = object_;
    object_ = nullptr;
    return o;
  }
  void Reset(T* object) noexcept {
    if (object_) object_->UnReference();
    object_ = object;
  }

 private:
  T* object_;
};

// One more reference, for handing out a second holder.
template <class T>
T* Referenced(T* object) noexcept {
  object->Reference();
  return object;
}
