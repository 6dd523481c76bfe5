// Interface "DUXErrorInterface": reference-counted errors with message, component and ID.
// Core error 0 is the generic error, core error 1 the out-of-memory error ("TAV", 1).
#include "broker_state.h"

namespace qor_broker {

namespace {

// Creates the error on first request and keeps it; the caller holds the mutex. An index above 1
// gives null, which also keeps the array access in range.
Error* CoreError(uint32_t index) {
  State& s = S();
  if (index > 1) return nullptr;
  if (!s.coreErrors[index]) {
    Error* e = new Error;
    e->core = true;
    e->refCount = 1;  // the broker's own
    // Passing false keeps these atoms out of the failure switch, so the out-of-memory error can be
    // built while a test makes atom requests fail.
    e->message = InternAtom(index == 0 ? "Generic error" : "Out of memory", false);
    e->component = InternAtom(index == 0 ? "DUX" : "TAV", false);
    e->id = index;
    // Without this entry LiveError would reject the handle and every error procedure would ignore
    // it.
    s.errors.insert(e);
    s.coreErrors[index] = e;
  }
  return s.coreErrors[index];
}

}  // namespace

Error* LiveError(DUXErrorRef error) {
  Error* e = reinterpret_cast<Error*>(error);
  return e && S().errors.count(e) ? e : nullptr;
}

// The caller holds the mutex and receives the single reference. Null texts become empty ones, so
// both atoms are set and the getters can follow them unchecked.
DUXErrorRef MakeError(const char* message, const char* component, uint32_t id) {
  Error* e = new Error;
  e->refCount = 1;
  e->message = InternAtom(message ? message : "", false);
  e->component = InternAtom(component ? component : "", false);
  e->id = id;
  S().errors.insert(e);
  return reinterpret_cast<DUXErrorRef>(e);
}

}  // namespace qor_broker

namespace qor_broker::procs {

DUXErrorRef NewError(const char* message, const char* component, uint32_t code, const void*, const void*) {
  std::lock_guard lock(S().mutex);
  return MakeError(message, component, code);
}

DUXErrorRef GetCoreError(uint32_t index) {
  std::lock_guard lock(S().mutex);
  Error* e = CoreError(index);
  if (!e) return nullptr;
  // This reference is the caller's, on top of the broker's own: the first request returns a count
  // of 2.
  ++e->refCount;
  return reinterpret_cast<DUXErrorRef>(e);
}

void ErrorAddRef(DUXErrorRef error) {
  std::lock_guard lock(S().mutex);
  if (Error* e = LiveError(error)) ++e->refCount;
}

void ErrorRelease(DUXErrorRef error) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  Error* e = LiveError(error);
  // A core error can stand at 0 and still be live; another decrement would wrap the unsigned count
  // to 4294967295.
  if (!e || e->refCount == 0) return;
  if (--e->refCount == 0 && !e->core) {
    // The error holds one reference to each atom, given back before the object that stores the
    // handles is deleted.
    ReleaseAtom(e->message);
    ReleaseAtom(e->component);
    s.errors.erase(e);
    delete e;
  }
}

DUXAtomRef ErrorGetMessage(DUXErrorRef error) {
  std::lock_guard lock(S().mutex);
  Error* e = LiveError(error);
  if (!e) return nullptr;
  // The caller gets its own reference, to be given back with DeleteStringAtom; the atom can then
  // outlive the error.
  ++LiveAtom(e->message)->refCount;
  return e->message;
}

DUXAtomRef ErrorGetComponent(DUXErrorRef error) {
  std::lock_guard lock(S().mutex);
  Error* e = LiveError(error);
  if (!e) return nullptr;
  ++LiveAtom(e->component)->refCount;
  return e->component;
}

uint32_t ErrorGetID(DUXErrorRef error) {
  std::lock_guard lock(S().mutex);
  Error* e = LiveError(error);
  return e ? e->id : 0;
}

// The texts are borrowed, unlike in ErrorGetMessage: no reference is added, so the pointers last
// only as long as the atoms do. Each output may be null, and an unknown error leaves them all
// unwritten.
uint32_t GetErrorInfo(DUXErrorRef error, const char** outMessage, const char** outComponent, uint32_t* outID) {
  std::lock_guard lock(S().mutex);
  Error* e = LiveError(error);
  if (!e) return 0;
  if (outMessage) *outMessage = LiveAtom(e->message)->text.c_str();
  if (outComponent) *outComponent = LiveAtom(e->component)->text.c_str();
  if (outID) *outID = e->id;
  return 1;
}

}  // namespace qor_broker::procs
