// Interface "DUX": registration, error reports, unregistration and its counter.
#include "broker_state.h"

namespace qor_broker::procs {

uint32_t RegisterProcAddress(const char* interfaceName, const char* methodName, const char* procName,
                             DUXProcPtr proc) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  // Counted before the test, so the number compared includes this attempt, and refused attempts
  // count too.
  ++s.registrationAttempts;
  if (s.refuseRegistrationAt != 0 && s.registrationAttempts == s.refuseRegistrationAt) return 0;
  if (!interfaceName || !methodName || !procName || !proc) return 0;
  // Registering the same triple again replaces the procedure and still counts as accepted, so that
  // total can exceed the entries held.
  s.registrations[Triple(interfaceName, methodName, procName)] = proc;
  ++s.registrationsAccepted;
  return 1;
}

void ReportError(const char* text) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.reports.emplace_back(text ? text : "");
}

uint32_t UnregisterInterface(const char* interfaceName) {
  if (!interfaceName) return 0;
  State& s = S();
  std::lock_guard lock(s.mutex);
  uint32_t removed = 0;
  for (auto it = s.registrations.begin(); it != s.registrations.end();) {
    if (std::get<0>(it->first) == interfaceName) {
      it = s.registrations.erase(it);
      ++removed;
    } else {
      ++it;
    }
  }
  // Moves once per call, however many procedures went: removing three adds 1, and removing none
  // leaves it alone.
  if (removed) s.unregisterCounter = s.unregisterCounter + 1;
  return removed ? 1 : 0;
}

// The address is that of the live counter, so a client sees later changes without calling again.
const volatile uint32_t* GetUnregisterCountAddr() { return &S().unregisterCounter; }

uint32_t IsMultiThreaded() { return 1; }

}  // namespace qor_broker::procs
