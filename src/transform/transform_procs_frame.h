#pragma once
// The transform procedures' check of a transform handle and their call options; their frame
// is runtime/procedure_frame.h.

#include <cstdint>

#include "runtime/procedure_frame.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_options.h"
#include "transform/qor_transform.h"

inline QORTransform* ValidateTransform(const void* handle, QORGlobals* engine) {
  return ValidateObjectAs<QORTransform>(handle, engine);
}

// The engine's options overlaid by the call's list; run under the engine lock.
inline QOROptions CallOptions(QORGlobals* engine, const QOROptionList* list) {
  QOROptions options = engine->Options();
  options.SetList(engine, list);
  return options;
}
