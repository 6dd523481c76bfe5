/*
 * Turns a code into a profile handle under the engine lock; the second procedure validates the
 * engine and leaves the caller's code as it was.
 */
#include "library/code_procs.h"

#include "profile/qor_profile.h"
#include "runtime/procedure_frame.h"
#include "runtime/qor_globals.h"
#include "system/profile_codes.h"

uint32_t ProfileFromCode(QORGlobals* engine, QORProfileRef* outProfile, uint32_t code) {
  if (outProfile == nullptr) return QOR_ERR_PARM;
  return Procedure(
      [&]() -> uint32_t {
        ValidateGlobals(engine);
        QOREngineLock hold(engine);
        *outProfile = nullptr;
        if (QORProfile* p = ProfileForCode(engine, code)) *outProfile = HandleOf<QORProfileRef>(p);
        // A lookup that finds nothing throws no exception, so the null handle is turned into an
        // error code here.
        return *outProfile == nullptr ? QOR_ERR_UPRC : 0;
      },
      [&] { *outProfile = nullptr; });
}

uint32_t OutputToInputCode(QORGlobals* engine, uint32_t* code) {
  if (code == nullptr) return QOR_ERR_PARM;
  return Procedure([&] { ValidateGlobals(engine); });
}
