#pragma once
// The two layers of error conversion of the broker-container interfaces (shader, bit-depth
// converter): inside a method an engine failure becomes a broker error under the method's
// name; at the procedure a broker error is handed to the host and anything else becomes the
// broker's generic error.

#include <cfenv>
#include <cstdint>

#include "qor/broker.h"
#include "qor/errors.h"
#include "runtime/dux_error.h"
#include "runtime/qor_exception.h"

// Runs the method body; a QORException becomes (method, "QOR", its code), any other
// exception (method, "QOR", 'gen '). Broker errors pass unchanged.
template <class Body>
void AsDUXError(const char* method, Body&& body) {
  try {
    body();
  } catch (const DUX_T_MT::CDUXError&) {
    throw;
  } catch (const QORException& e) {
    throw DUX_T_MT::CDUXError(method, "QOR", e.Code());
  } catch (...) {
    throw DUX_T_MT::CDUXError(method, "QOR", QOR_ERR_GEN);
  }
}

// The procedure's answer: null for success, a broker error with one reference for the host,
// or, for any other failure, the floating-point status cleared and the generic error.
template <class Body>
DUXErrorRef DUXAnswer(Body&& body) noexcept {
  try {
    body();
    return nullptr;
  } catch (const DUX_T_MT::CDUXError& e) {
    return e.AddRefForHost();
  } catch (...) {
  }
  std::feclearexcept(FE_ALL_EXCEPT);
  try {
    return DUX_T_MT::CDUXError(DUX_CORE_ERROR_GENERIC).AddRefForHost();
  } catch (...) {
    return nullptr;
  }
}
