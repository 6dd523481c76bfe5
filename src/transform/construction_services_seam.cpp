// External CMMs and the table-driven gamut tests are not part of this build: an external
// CMM always fails (so construction falls back to the built-in engine), none compensates
// black points, and a gamut test that needs its round trip sampled is refused with 'nImp'.
#include "transform/construction_services.h"

#include "runtime/qor_exception.h"

QORTransform* MakeExternalTransform(QORProfile*, QORProfile*, uint32_t, uint32_t, uint32_t, uint8_t) {
  ThrowQORError(QOR_ERR_UCMS);
}

bool CMMSupportsCompensation(QORGlobals*, uint32_t, uint32_t) { return false; }

QORTransform* MakeLabGamutFromRoundTrip(QORTransform*) { ThrowQORError(QOR_ERR_NIMP); }
