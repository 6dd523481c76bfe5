#pragma once
// The engine's single failure type and the rules for passing it on.

#include <cstdint>

#include "qor/errors.h"

class QORException {
 public:
  explicit constexpr QORException(uint32_t code) noexcept : code_(code) {}
  constexpr uint32_t Code() const noexcept { return code_; }

 private:
  uint32_t code_;
};

// The only place that raises an engine error.
[[noreturn]] void ThrowQORError(uint32_t code);

// 'memF', 'stkF' and 'scrF' are never swallowed by code that recovers from failures.
constexpr bool IsResourceError(uint32_t code) noexcept {
  return code == QOR_ERR_MEMF || code == QOR_ERR_STKF || code == QOR_ERR_SCRF;
}

// Rethrows a resource error; recovery code calls this first in its catch block.
inline void RethrowIfResourceError(const QORException& e) {
  if (IsResourceError(e.Code())) throw e;
}
