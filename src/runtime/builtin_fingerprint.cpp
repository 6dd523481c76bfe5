#include "runtime/builtin_fingerprint.h"

#include "runtime/qor_exception.h"

// The built-in profile catalogue and profile fingerprints are not part of this build yet.
uint32_t ComputeBuiltinFingerprint(QORGlobals*) { ThrowQORError(QOR_ERR_NIMP); }
