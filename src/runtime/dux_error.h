#pragma once
// Broker errors as C++ exceptions.

#include <cstdint>
#include <exception>

#include "qor/broker.h"

namespace DUX_T_MT {

// Holds one reference to a broker error; copying adds one, destruction releases it.
class CDUXError : public std::exception {
 public:
  CDUXError() noexcept = default;  // holds none
  // A new broker error (message, component, code).
  CDUXError(const char* message, const char* component, uint32_t code);
  // The broker's core error of that index.
  explicit CDUXError(uint32_t coreIndex);
  CDUXError(const CDUXError& other) noexcept;
  CDUXError& operator=(const CDUXError& other) noexcept;
  ~CDUXError() override;

  // Takes over a reference the caller owns.
  static CDUXError Adopt(DUXErrorRef error) noexcept;

  DUXErrorRef Error() const noexcept { return error_; }
  // The held error with one more reference, for handing to the host (null when none).
  DUXErrorRef AddRefForHost() const noexcept;

  // The broker's message of the held error; "Invalid CDUXError" when it holds none.
  const char* what() const noexcept override;

 private:
  DUXErrorRef error_ = nullptr;
  mutable DUXAtomRef message_ = nullptr;  // kept so that what() stays valid
};

}  // namespace DUX_T_MT

// Start-up failure with a fixed text ("unable to init QOR").
class TAVException : public std::exception {
 public:
  explicit TAVException(const char* message) noexcept : message_(message) {}
  const char* what() const noexcept override { return message_ ? message_ : ""; }

 private:
  const char* message_;
};

// Raises a broker error, which it takes over: std::bad_alloc for "TAV"/1, else CDUXError.
[[noreturn]] void ThrowDUXError(DUXErrorRef error);

// For procedures of interfaces not part of this build: a new broker error (method, "QOR",
// 'nImp') with one reference for the host; the generic core error when that cannot be made,
// null when neither can.
DUXErrorRef DUXNotImplemented(const char* method) noexcept;
