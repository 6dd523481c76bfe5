#include "library/code_procs.h"

#include "profile/builtin_profiles.h"
#include "profile/qor_profile.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "system/monitor_profile.h"

uint32_t ProfileFromCode(QORGlobals* engine, void** outProfile, uint32_t code) {
  if (outProfile == nullptr) return QOR_ERR_PARM;
  try {
    ValidateGlobals(engine);
    QOREngineLock hold(engine);
    *outProfile = nullptr;
    switch (code) {
      case QOR_FOURCC('m', 'R', 'G', 'B'): {
        const uint32_t failed = MainMonitorProfile(engine, outProfile);
        if (failed != 0) ThrowQORError(failed);
        break;
      }
      // System profiles have no built-in stand-in.
      case QOR_FOURCC('s', 'y', 's', 'C'):
      case QOR_FOURCC('s', 'y', 's', 'G'):
      case QOR_FOURCC('s', 'y', 's', 'I'):
      case QOR_FOURCC('s', 'y', 's', 'O'):
      case QOR_FOURCC('s', 'y', 's', 'P'):
      case QOR_FOURCC('s', 'y', 's', 'R'):
        break;
      case QOR_FOURCC('w', 'C', 'M', 'Y'):
      case QOR_FOURCC('w', 'G', 'r', 'y'):
      case QOR_FOURCC('w', 'R', 'G', 'B'):
        return QOR_ERR_PARM;
      default:
        if (QORProfile* p = BuiltInProfile(engine, code)) *outProfile = static_cast<QORPooled*>(p);
        break;
    }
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
