#pragma once
// Registered procedures: thin wrappers that hand the global engine to an implementation and
// never let an exception reach the host. A wrapper has exactly the procedure type the host
// calls it through.

#include <cfenv>
#include <cstdint>
#include <exception>

#include "runtime/dux_client.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"

// Runs the body; an escaped exception becomes 'gen ' and its text (or "unknown DUX error")
// goes to the broker's error report.
template <class Body>
uint32_t QORGuardedCall(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::exception& e) {
    DUXReportError(e.what());
    return QOR_ERR_GEN;
  } catch (...) {
    std::feclearexcept(FE_ALL_EXCEPT);
    DUXReportError("unknown DUX error");
    return QOR_ERR_GEN;
  }
}

// QORProc<Fn, &Impl>::Proc is the procedure of type Fn (the host's procedure type) that calls
// the implementation with the engine and the host's arguments.
template <class Fn, auto Impl>
struct QORProc;

template <class... Args, auto Impl>
struct QORProc<uint32_t (*)(Args...), Impl> {
  static uint32_t Proc(Args... args) noexcept {
    return QORGuardedCall([&]() -> uint32_t { return Impl(GlobalEngine().load(), args...); });
  }
};

// The address the broker keeps for a procedure of the host's type Fn: only a procedure of
// exactly that type converts.
template <class Fn>
DUXProcPtr QORProcAddress(Fn proc) noexcept {
  return reinterpret_cast<DUXProcPtr>(proc);
}

// The answer of every method that is not implemented, whatever its arguments: such a method
// has no procedure type of its own, so calls through any type are left unchecked.
#if defined(__clang__)
__attribute__((no_sanitize("function")))
#endif
uint32_t QORNotImplementedProc() noexcept;
