/*
 * Reads or writes one option of a validated engine while its lock is held.
 */
#include "library/option_procs.h"

#include "runtime/procedure_frame.h"
#include "runtime/qor_globals.h"

uint32_t GetOption(QORGlobals* engine, uint32_t code, uint32_t* outValue) {
  return Procedure(
      [&] {
        ValidateGlobals(engine);
        QOREngineLock hold(engine);
        // The option is read before the out pointer is tested, so an error from Get is reported
        // even to a caller that passes null.
        const uint32_t value = engine->Options().Get(code);
        if (outValue != nullptr) *outValue = value;
      },
      [&] {
        if (outValue != nullptr) *outValue = 0;
      });
}

uint32_t SetOption(QORGlobals* engine, uint32_t code, uint32_t value) {
  return Procedure([&] {
    ValidateGlobals(engine);
    QOREngineLock hold(engine);
    engine->Options().Set(engine, code, value);
  });
}
