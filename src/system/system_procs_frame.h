#pragma once
// The frame of the settings, preset and application procedures: the body validates, takes
// the engine lock and writes its outs; an engine failure runs the procedure's own clearing and
// returns its code; any other exception gives 'gen ' and leaves the outs alone.

#include <cstdint>

#include "runtime/qor_exception.h"

template <class Body, class Clear>
uint32_t SystemProcedure(Body&& body, Clear&& clear) noexcept {
  try {
    body();
    return 0;
  } catch (const QORException& e) {
    clear();
    return e.Code();
  } catch (...) {
    return QOR_ERR_GEN;
  }
}

// A procedure that clears nothing on failure.
template <class Body>
uint32_t SystemProcedure(Body&& body) noexcept {
  return SystemProcedure(static_cast<Body&&>(body), [] {});
}
