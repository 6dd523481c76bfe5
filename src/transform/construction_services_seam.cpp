// The table-driven gamut tests are not part of this build: a gamut test that needs its round
// trip sampled is refused with 'nImp'.
#include "transform/construction_services.h"

#include "runtime/qor_exception.h"

QORTransform* MakeLabGamutFromRoundTrip(QORTransform*) { ThrowQORError(QOR_ERR_NIMP); }
