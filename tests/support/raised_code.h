#pragma once
// The error code a call raises, for tests of error paths.

#include <cstdint>

#include "runtime/qor_exception.h"

// The code a call raises, 0 when it returns.
template <class F>
uint32_t CodeOf(F&& f) {
  try {
    f();
  } catch (const QORException& e) {
    return e.Code();
  }
  return 0;
}
