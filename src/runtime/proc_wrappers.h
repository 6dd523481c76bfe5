#pragma once
// Registered procedures: thin wrappers that hand the global engine to an implementation and
// never let an exception reach the host.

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

// QORProc<&Impl>::Proc is the procedure of an implementation (engine, host arguments...).
template <auto Impl>
struct QORProc;

template <class... Args, uint32_t (*Impl)(QORGlobals*, Args...)>
struct QORProc<Impl> {
  static uint32_t Proc(Args... args) noexcept {
    return QORGuardedCall([&]() -> uint32_t { return Impl(GlobalEngine().load(), args...); });
  }
};

// The answer of every method that is not implemented, whatever its arguments.
uint32_t QORNotImplementedProc() noexcept;
