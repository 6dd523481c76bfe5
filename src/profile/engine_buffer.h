#pragma once
// A block of engine memory freed at the end of the scope.

#include <cstdint>

#include "runtime/qor_globals.h"

class EngineBuffer {
 public:
  EngineBuffer(QORGlobals* engine, uint64_t size)
      : engine_(engine), data_(static_cast<uint8_t*>(engine->Allocate(size))) {}
  ~EngineBuffer() { engine_->Free(data_); }
  EngineBuffer(const EngineBuffer&) = delete;
  EngineBuffer& operator=(const EngineBuffer&) = delete;

  uint8_t* Data() const noexcept { return data_; }
  // Hands the block over; the caller frees it with QORGlobals::Free.
  uint8_t* Release() noexcept {
    uint8_t* d = data_;
    data_ = nullptr;
    return d;
  }

 private:
  QORGlobals* engine_;
  uint8_t* data_;
};
