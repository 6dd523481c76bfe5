// External CMMs are not part of this build: an external CMM always fails (so construction
// falls back to the built-in engine) and none compensates black points.
#include "transform/construction_services.h"

#include "runtime/qor_exception.h"

QORTransform* MakeExternalTransform(QORProfile*, QORProfile*, uint32_t, uint32_t, uint32_t, uint8_t) {
  ThrowQORError(QOR_ERR_UCMS);
}

bool CMMSupportsCompensation(QORGlobals*, uint32_t, uint32_t) { return false; }
