/* The broker stand-in: a real implementation of the broker procedures the engine fetches.
 * C hosts use the lookup function; C++ tests also get the control API below. */
#ifndef QOR_BROKER_STAND_IN_H
#define QOR_BROKER_STAND_IN_H

#include <stdint.h>

#include "qor/broker.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The lookup function to hand to the engine: the broker's own procedures and every
 * registered procedure by (interface name, method name, procedure name). */
DUXProcPtr QORBrokerLookup(const char* interfaceName, const char* methodName, const char* procName);
/* Clears registrations, switches, captured reports and counters (live objects stay). */
void QORBrokerReset(void);
/* Number of error reports captured since the last reset. */
uint32_t QORBrokerErrorReportCount(void);

#ifdef __cplusplus
}

#include <cstddef>
#include <string>
#include <vector>

namespace qor_broker {

void Reset();

// Switches.
// Makes the lookup function answer null for a triple (either of the broker's procedures or
// a registered one).
void HideProcedure(const char* interfaceName, const char* methodName, const char* procName);
void ShowProcedure(const char* interfaceName, const char* methodName, const char* procName);
void ShowAllProcedures();
// Refuses the n-th registration attempt counted from now (1 = the next one); 0 refuses none.
void RefuseRegistration(uint64_t n);
// Makes the n-th memory Alloc counted from now return null (1 = the next one); 0 none.
void FailAllocation(uint64_t n);
// Makes the n-th NewStringAtom counted from now return null; 0 none.
void FailStringAtom(uint64_t n);
// Advances the unregister counter, as an unregistration would.
void BumpUnregisterCounter();
uint32_t UnregisterCounter();

// Registrations.
DUXProcPtr RegisteredProc(const char* interfaceName, const char* methodName, const char* procName);
std::size_t RegistrationCount();                            // accepted since the last reset
std::size_t RegistrationCount(const char* interfaceName);   // currently registered
uint64_t RegistrationAttempts();                            // offered since the last reset

// Lookups made since the last reset, as "interface/method/procedure".
std::vector<std::string> LookupLog();
void ClearLookupLog();

// Error reports captured since the last reset.
std::vector<std::string> ErrorReports();
void ClearErrorReports();

// Live broker objects (tests check that references balance).
std::size_t LiveErrorCount();        // errors other than the core errors
uint32_t ErrorRefCount(DUXErrorRef error);  // 0 for an error that is not live
std::size_t LiveAtomCount();
uint32_t AtomRefCount(DUXAtomRef atom);
std::size_t LiveContainerCount();
uint32_t ContainerRefCount(DUXContainerRef container);
std::size_t LiveBlockCount();
uint64_t AllocationCount();          // Alloc calls since the last reset

}  // namespace qor_broker
#endif

#endif
