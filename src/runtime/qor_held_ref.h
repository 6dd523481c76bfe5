#pragma once
// Scope holder of one reference to a pooled object that is never null.

#include "runtime/qor_pooled.h"

template <class T = QORPooled>
class QORHeldRef {
 public:
  // Takes over a reference the caller already holds.
  explicit QORHeldRef(T* object) noexcept : object_(object) {}
  ~QORHeldRef() { object_->UnReference(); }
  QORHeldRef(const QORHeldRef&) = delete;
  QORHeldRef& operator=(const QORHeldRef&) = delete;

  T* Get() const noexcept { return object_; }
  T* operator->() const noexcept { return object_; }

 private:
  T* object_;
};
