#include "library/option_procs.h"

#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"

uint32_t GetOption(QORGlobals* engine, uint32_t code, uint32_t* outValue) {
  try {
    ValidateGlobals(engine);
    QOREngineLock hold(engine);
    const uint32_t value = engine->Options().Get(code);
    if (outValue != nullptr) *outValue = value;
    return 0;
  } catch (const QORException& e) {
    if (outValue != nullptr) *outValue = 0;
    return e.Code();
  } catch (...) {
    if (outValue != nullptr) *outValue = 0;
    return QOR_ERR_GEN;
  }
}

uint32_t SetOption(QORGlobals* engine, uint32_t code, uint32_t value) {
  try {
    ValidateGlobals(engine);
    QOREngineLock hold(engine);
    engine->Options().Set(engine, code, value);
    return 0;
  } catch (const QORException& e) {
    return e.Code();
  } catch (...) {
    return QOR_ERR_GEN;
  }
}
