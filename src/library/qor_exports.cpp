// The library's exported surface.
#include "qor/qor.h"

#include "library/qor_startup.h"
#include "runtime/qor_globals.h"

extern "C" {

QOR_API uint32_t QORGetVersion(void) { return QOR_VERSION; }

QOR_API int32_t QORHasFeature(uint32_t feature) {
  // Depends on constants alone, so it can be asked before initialisation; an unknown feature
  // answers 0, not an error.
  switch (feature) {
    case QOR_FEATURE_PRESETS:
    case QOR_FEATURE_DATABASE:
    case QOR_FEATURE_EXTENSIONS:
    case QOR_FEATURE_MISMATCH:
    case QOR_FEATURE_MONITOR:
    case QOR_FEATURE_SETTINGS:
    case QOR_FEATURE_TRANSFORM:
    case QOR_FEATURE_XFORM:
      return 1;
    default:
      return 0;
  }
}

// Leaves the global engine alone; the host can create one later through the registered Initialize
// procedures.
QOR_API int32_t QORInitDelayed(DUXLookupFunction lookup) { return InitializeDelayedCore(lookup); }

QOR_API int32_t QORInitialize(DUXLookupFunction lookup, QOREngineRef* engine) {
  // The handle is the QORGlobals pointer under an opaque type. On entry *engine matters: non-null
  // asks for that engine to be adopted, null receives a new one.
  return InitializeCore(lookup, reinterpret_cast<QORGlobals**>(engine), nullptr);
}

QOR_API int32_t QORInitializeEx(DUXLookupFunction lookup, QOREngineRef* engine, const QOROptionList* options) {
  return InitializeCore(lookup, reinterpret_cast<QORGlobals**>(engine), options);
}

QOR_API void QORTerminate(void) { TerminateCore(); }

}  // extern "C"
