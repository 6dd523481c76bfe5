/*
 * Defines the one slot table and the no-ops its release slots start with.
 */
#include "runtime/dux_procs.h"

namespace DUX_T_MT {

void NoOpContainerRelease(DUXContainerRef) {}
void NoOpErrorRef(DUXErrorRef) {}
void NoOpDeleteStringAtom(DUXAtomRef) {}
void NoOpMemFree(void*) {}

constinit DUXProcSlots gDUXProcs{};

}  // namespace DUX_T_MT
