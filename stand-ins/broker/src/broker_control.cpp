// The control API of the stand-in, for tests and the command-line host.
#include "broker_state.h"
#include "qor_broker/qor_broker.h"

namespace qor_broker {

// Clears the registrations, logs, hidden set, counters and failure switches. Live atoms, errors,
// containers and blocks stay, as does the unregister counter, so tests must compare those with a
// value read beforehand.
void Reset() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.registrations.clear();
  s.hidden.clear();
  s.registrationAttempts = 0;
  s.registrationsAccepted = 0;
  s.refuseRegistrationAt = 0;
  s.lookupLog.clear();
  s.reports.clear();
  s.atomRequests = 0;
  s.failAtomAt = 0;
  s.allocations = 0;
  s.failAllocationAt = 0;
}

// The triple need not exist yet, and hiding it twice leaves one entry, so a single ShowProcedure
// undoes it. Any registration stays in its map; only QORBrokerLookup consults this set.
void HideProcedure(const char* interfaceName, const char* methodName, const char* procName) {
  std::lock_guard lock(S().mutex);
  S().hidden.insert(Triple(interfaceName, methodName, procName));
}

void ShowProcedure(const char* interfaceName, const char* methodName, const char* procName) {
  std::lock_guard lock(S().mutex);
  S().hidden.erase(Triple(interfaceName, methodName, procName));
}

void ShowAllProcedures() {
  std::lock_guard lock(S().mutex);
  S().hidden.clear();
}

// The argument counts from now, the stored number from the last Reset: after 5 attempts, 2 stores
// 7. Zero turns the switch off.
void RefuseRegistration(uint64_t n) {
  std::lock_guard lock(S().mutex);
  S().refuseRegistrationAt = n ? S().registrationAttempts + n : 0;
}

// With 10 allocations counted, 1 stores 11, so MemAlloc refuses the next request and serves the
// one after it.
void FailAllocation(uint64_t n) {
  std::lock_guard lock(S().mutex);
  S().failAllocationAt = n ? S().allocations + n : 0;
}

// Only requests made through NewStringAtom count here; atoms the broker interns for its own errors
// neither advance the count nor fail.
void FailStringAtom(uint64_t n) {
  std::lock_guard lock(S().mutex);
  S().failAtomAt = n ? S().atomRequests + n : 0;
}

void BumpUnregisterCounter() {
  std::lock_guard lock(S().mutex);
  S().unregisterCounter = S().unregisterCounter + 1;
}

uint32_t UnregisterCounter() { return S().unregisterCounter; }

// Reads the registrations alone: hidden triples are still found, the broker's own procedures are
// not, and the lookup log is left untouched.
DUXProcPtr RegisteredProc(const char* interfaceName, const char* methodName, const char* procName) {
  std::lock_guard lock(S().mutex);
  auto it = S().registrations.find(Triple(interfaceName, methodName, procName));
  return it == S().registrations.end() ? nullptr : it->second;
}

// Reads the running counter, while the overload below counts the entries now in the map, so the
// two can differ.
std::size_t RegistrationCount() {
  std::lock_guard lock(S().mutex);
  return S().registrationsAccepted;
}

std::size_t RegistrationCount(const char* interfaceName) {
  std::lock_guard lock(S().mutex);
  std::size_t n = 0;
  for (const auto& entry : S().registrations) n += std::get<0>(entry.first) == interfaceName;
  return n;
}

uint64_t RegistrationAttempts() {
  std::lock_guard lock(S().mutex);
  return S().registrationAttempts;
}

// Returns a copy made under the lock, so later lookups do not change what the caller holds.
std::vector<std::string> LookupLog() {
  std::lock_guard lock(S().mutex);
  return S().lookupLog;
}

void ClearLookupLog() {
  std::lock_guard lock(S().mutex);
  S().lookupLog.clear();
}

std::vector<std::string> ErrorReports() {
  std::lock_guard lock(S().mutex);
  return S().reports;
}

void ClearErrorReports() {
  std::lock_guard lock(S().mutex);
  S().reports.clear();
}

// Core errors are left out because they are created on demand and then stay for the life of the
// process.
std::size_t LiveErrorCount() {
  std::lock_guard lock(S().mutex);
  std::size_t n = 0;
  for (const Error* e : S().errors) n += !e->core;
  return n;
}

// The handle is looked up by address before it is read, so an error already freed gives 0.
uint32_t ErrorRefCount(DUXErrorRef error) {
  std::lock_guard lock(S().mutex);
  const Error* e = LiveError(error);
  return e ? e->refCount : 0;
}

// Includes the atoms held by core errors: once both exist, their four texts stay in this count.
std::size_t LiveAtomCount() {
  std::lock_guard lock(S().mutex);
  return S().atoms.size();
}

uint32_t AtomRefCount(DUXAtomRef atom) {
  std::lock_guard lock(S().mutex);
  const Atom* a = LiveAtom(atom);
  return a ? a->refCount : 0;
}

std::size_t LiveContainerCount() {
  std::lock_guard lock(S().mutex);
  return S().containers.size();
}

// The cast pointer is only compared until the set confirms it; refCount is read after that.
uint32_t ContainerRefCount(DUXContainerRef container) {
  std::lock_guard lock(S().mutex);
  Container* c = reinterpret_cast<Container*>(container);
  return S().containers.count(c) ? c->refCount : 0;
}

std::size_t LiveBlockCount() {
  std::lock_guard lock(S().mutex);
  return S().blocks.size();
}

// Counts requests, refused ones included, and does not fall when blocks are freed.
uint64_t AllocationCount() {
  std::lock_guard lock(S().mutex);
  return S().allocations;
}

}  // namespace qor_broker

extern "C" void QORBrokerReset(void) { qor_broker::Reset(); }

extern "C" uint32_t QORBrokerErrorReportCount(void) {
  return static_cast<uint32_t>(qor_broker::ErrorReports().size());
}
