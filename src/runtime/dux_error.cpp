/*
 * Carries broker errors through C++ as exceptions, counting references through the slots in
 * gDUXProcs. A reference enters by a constructor or by Adopt, copies add their own, and
 * AddRefForHost makes the extra one that outlives the exception when a procedure returns it.
 * ThrowDUXError turns an incoming error into a throw, while DUXNotImplemented goes the other way.
 */
#include "runtime/dux_error.h"

#include <cstring>
#include <new>

#include "qor/errors.h"
#include "runtime/dux_procs.h"

namespace DUX_T_MT {

namespace {
constexpr const char kInvalidError[] = "Invalid CDUXError";
}

CDUXError::CDUXError(const char* message, const char* component, uint32_t code) {
  // While the slot is null the object simply holds no error, and what() falls back to its fixed
  // text.
  if (gDUXProcs.error.newError) error_ = gDUXProcs.error.newError(message, component, code, nullptr, nullptr);
}

CDUXError::CDUXError(uint32_t coreIndex) {
  if (gDUXProcs.error.getCoreError) error_ = gDUXProcs.error.getCoreError(coreIndex);
}

// message_ is not copied: each object fetches and deletes its own atom, so none is deleted twice.
CDUXError::CDUXError(const CDUXError& other) noexcept : std::exception(other), error_(other.error_) {
  if (error_) gDUXProcs.error.addRef(error_);
}

CDUXError& CDUXError::operator=(const CDUXError& other) noexcept {
  if (this == &other) return *this;
  DUXErrorRef taken = other.error_;
  if (taken) gDUXProcs.error.addRef(taken);
  DUXErrorRef old = error_;
  error_ = taken;
  if (old) gDUXProcs.error.release(old);
  // The cached text belongs to the old error; dropping it makes the next what() fetch the new one.
  if (message_) {
    gDUXProcs.string.deleteStringAtom(message_);
    message_ = nullptr;
  }
  return *this;
}

CDUXError::~CDUXError() {
  if (message_) gDUXProcs.string.deleteStringAtom(message_);
  if (error_) gDUXProcs.error.release(error_);
}

CDUXError CDUXError::Adopt(DUXErrorRef error) noexcept {
  // No addRef here: the caller's reference moves into e, whose destructor will give it back.
  CDUXError e;
  e.error_ = error;
  return e;
}

DUXErrorRef CDUXError::AddRefForHost() const noexcept {
  if (error_) gDUXProcs.error.addRef(error_);
  return error_;
}

const char* CDUXError::what() const noexcept {
  if (!error_) return kInvalidError;
  if (!message_ && gDUXProcs.error.getErrorMessage) message_ = gDUXProcs.error.getErrorMessage(error_);
  if (!message_ || !gDUXProcs.string.getCString) return kInvalidError;
  const char* text = gDUXProcs.string.getCString(message_);
  return text ? text : "";
}

}  // namespace DUX_T_MT

void ThrowDUXError(DUXErrorRef error) {
  using DUX_T_MT::gDUXProcs;
  // Wrapped first, so that the reference is also released when std::bad_alloc is thrown instead.
  DUX_T_MT::CDUXError wrapped = DUX_T_MT::CDUXError::Adopt(error);
  bool outOfMemory = false;
  if (error && gDUXProcs.error.getComponent) {
    DUXAtomRef component = gDUXProcs.error.getComponent(error);
    const char* text = component && gDUXProcs.string.getCString ? gDUXProcs.string.getCString(component) : nullptr;
    outOfMemory = text && std::strcmp(text, "TAV") == 0 && gDUXProcs.error.getID && gDUXProcs.error.getID(error) == 1;
    // Deleted only after the comparison, because text was obtained from this atom.
    if (component) gDUXProcs.string.deleteStringAtom(component);
  }
  if (outOfMemory) throw std::bad_alloc();
  throw wrapped;
}

DUXErrorRef DUXNotImplemented(const char* method) noexcept {
  try {
    // The temporary releases its own reference when it dies, which leaves the added one for the
    // host.
    return DUX_T_MT::CDUXError(method, "QOR", QOR_ERR_NIMP).AddRefForHost();
  } catch (const DUX_T_MT::CDUXError& e) {
    return e.AddRefForHost();
  } catch (...) {
    try {
      return DUX_T_MT::CDUXError(DUX_CORE_ERROR_GENERIC).AddRefForHost();
    } catch (...) {
      return nullptr;
    }
  }
}
