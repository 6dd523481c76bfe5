#pragma once
// The scope holder of one Load of a pooled object: its working data stays pinned until the
// scope ends.

#include "runtime/qor_pooled.h"

class QORLoadScope {
 public:
  explicit QORLoadScope(QORPooled* object) : object_(object) { object_->Load(); }
  ~QORLoadScope() {
    try {
      object_->Unload();
    } catch (...) {
      // Cannot refuse: it matches the Load above.
    }
  }
  QORLoadScope(const QORLoadScope&) = delete;
  QORLoadScope& operator=(const QORLoadScope&) = delete;

 private:
  QORPooled* object_;
};
