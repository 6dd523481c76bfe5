#pragma once
// A block of engine memory owned by a scope.

#include <cstdint>

#include "runtime/qor_globals.h"

template <class T>
class EngineBlock {
 public:
  // count elements of T; 'memF' when the engine refuses.
  EngineBlock(QORGlobals* engine, uint64_t count)
      : engine_(engine), data_(static_cast<T*>(engine->Allocate(count * sizeof(T)))) {}
  ~EngineBlock() { engine_->Free(data_); }
  EngineBlock(const EngineBlock&) = delete;
  EngineBlock& operator=(const EngineBlock&) = delete;

  T* Get() const noexcept { return data_; }
  T& operator[](uint64_t i) const noexcept { return data_[i]; }

 private:
  QORGlobals* engine_;
  T* data_;
};
