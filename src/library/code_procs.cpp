#include "library/code_procs.h"

#include "profile/qor_profile.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "system/profile_codes.h"

uint32_t ProfileFromCode(QORGlobals* engine, void** outProfile, uint32_t code) {
  if (outProfile == nullptr) return QOR_ERR_PARM;
  try {
    ValidateGlobals(engine);
    QOREngineLock hold(engine);
    *outProfile = nullptr;
    if (QORProfile* p = ProfileForCode(engine, code)) *outProfile = static_cast<QORPooled*>(p);
    return *outProfile == nullptr ? QOR_ERR_UPRC : 0;
  } catch (const QORException& e) {
    *outProfile = nullptr;
    return e.Code();
  } catch (...) {
    return QOR_ERR_GEN;
  }
}

uint32_t OutputToInputCode(QORGlobals* engine, uint32_t* code) {
  if (code == nullptr) return QOR_ERR_PARM;
  try {
    ValidateGlobals(engine);
    return 0;
  } catch (const QORException& e) {
    return e.Code();
  } catch (...) {
    return QOR_ERR_GEN;
  }
}
