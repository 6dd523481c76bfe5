#pragma once
// A transform in use outside the engine lock: one reference, and optionally one Load, taken
// under the engine lock and given back under it on every way out. Holding the reference
// means a concurrent release of the last other reference cannot destroy the transform
// while its pixels are being worked on. Take it while still holding the lock under which the
// transform was found (the lock is re-entrant), then leave the lock and apply.

#include <optional>
#include <utility>

#include "runtime/qor_globals.h"
#include "runtime/qor_load_scope.h"
#include "transform/qor_transform.h"

class QORTransformUse {
 public:
  QORTransformUse(QORTransform* transform, bool load) : QORTransformUse(transform, load, [] {}) {}
  // before runs in the same hold of the engine lock, before the reference is taken.
  template <class Before>
  QORTransformUse(QORTransform* transform, bool load, Before&& before)
      : QORTransformUse(transform, load, std::forward<Before>(before), [] {}) {}
  // loaded runs in that hold too, once the transform is loaded.
  template <class Before, class Loaded>
  QORTransformUse(QORTransform* transform, bool load, Before&& before, Loaded&& loaded)
      : transform_(transform), engine_(transform->Owner()) {
    QOREngineLock lock(engine_);
    std::forward<Before>(before)();
    transform_->Reference();
    try {
      if (load) load_.emplace(transform_);
      std::forward<Loaded>(loaded)();
    } catch (...) {
      load_.reset();
      transform_->UnReference();
      throw;
    }
  }
  ~QORTransformUse() {
    QOREngineLock lock(engine_);
    load_.reset();
    transform_->UnReference();
  }
  QORTransformUse(const QORTransformUse&) = delete;
  QORTransformUse& operator=(const QORTransformUse&) = delete;

  QORTransform* Get() const noexcept { return transform_; }
  QORTransform* operator->() const noexcept { return transform_; }

 private:
  QORTransform* transform_;
  QORGlobals* engine_;
  std::optional<QORLoadScope> load_;
};
