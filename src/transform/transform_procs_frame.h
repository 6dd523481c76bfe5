#pragma once
// The frame of the transform procedures: an engine failure runs the procedure's own clearing
// and returns its code; any other exception gives 'gen ' and leaves the outs alone.

#include <cstdint>

#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_options.h"
#include "transform/qor_transform.h"

template <class Body, class Clear>
uint32_t TransformProcedure(Body&& body, Clear&& clear) noexcept {
  try {
    body();
    return 0;
  } catch (const QORException& e) {
    clear();
    return e.Code();
  } catch (...) {
    return QOR_ERR_GEN;
  }
}

// A procedure whose result is a new transform handle (one reference), null on an engine
// failure. make validates, locks and returns the transform.
template <class Make>
uint32_t TransformOutProcedure(void** out, Make&& make) noexcept {
  if (out == nullptr) return QOR_ERR_PARM;
  return TransformProcedure([&] { *out = static_cast<QORPooled*>(make()); }, [&] { *out = nullptr; });
}

inline QORTransform* ValidateTransform(const void* handle, QORGlobals* engine) {
  return ValidateObjectAs<QORTransform>(handle, engine);
}

// The engine's options overlaid by the call's list; run under the engine lock.
inline QOROptions CallOptions(QORGlobals* engine, const QOROptionList* list) {
  QOROptions options = engine->Options();
  options.SetList(engine, list);
  return options;
}
