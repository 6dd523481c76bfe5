// The tone-curve derivation samples a profile's classified chain, which is not part of this
// build yet: asking for it is not implemented.

#include "synthesis/matrix_trc_params.h"

bool DeriveRGBCurves(QORProfile*, uint32_t, MatrixTRCParams&) { ThrowQORError(QOR_ERR_NIMP); }
