#pragma once
// A transform that a holder keeps: one reference and, once the holder has loaded it, one
// load. The loaded bit makes release exact: a half-built holder unloads only what it loaded,
// so the held transform's reference and load counts come back as they were.

#include "transform/qor_transform.h"

class QORHeldTransform {
 public:
  QORHeldTransform() = default;
  QORHeldTransform(const QORHeldTransform&) = delete;
  QORHeldTransform& operator=(const QORHeldTransform&) = delete;
  ~QORHeldTransform() { Drop(); }

  // Keeps the reference the caller hands over.
  void Hold(QORTransform* transform) noexcept { transform_ = transform; }
  void Load() {
    transform_->Load();
    loaded_ = true;
  }
  // Unloads what this holder loaded and releases the reference; nothing when empty.
  void Drop() noexcept {
    QORTransform* t = transform_;
    if (t == nullptr) return;
    transform_ = nullptr;
    if (loaded_) {
      loaded_ = false;
      try {
        t->Unload();
      } catch (...) {
        // Cannot refuse: it matches the Load above.
      }
    }
    t->UnReference();
  }

  QORTransform* Get() const noexcept { return transform_; }
  QORTransform* operator->() const noexcept { return transform_; }
  bool Loaded() const noexcept { return loaded_; }

 private:
  QORTransform* transform_ = nullptr;
  bool loaded_ = false;
};
