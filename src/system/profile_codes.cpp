/*
 * Turns a four-character code into a profile through one switch: the main monitor's code goes to
 * the monitor look-up, two groups of codes are answered at once with null or an error, and the
 * rest go to the built-in catalogue.
 */
#include "system/profile_codes.h"

#include "profile/builtin_profiles.h"
#include "profile/qor_profile.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "system/monitor_profile.h"

QORProfile* ProfileForCode(QORGlobals* engine, uint32_t code) {
  switch (code) {
    case QOR_FOURCC('m', 'R', 'G', 'B'): {
      QORProfileRef profile = nullptr;
      const uint32_t failed = MainMonitorProfile(engine, &profile);
      // The look-up reports by return value, while callers of this function expect exceptions.
      if (failed != 0) ThrowQORError(failed);
      return static_cast<QORProfile*>(reinterpret_cast<QORPooled*>(profile));
    }
    // System profiles have no built-in stand-in.
    case QOR_FOURCC('s', 'y', 's', 'C'):
    case QOR_FOURCC('s', 'y', 's', 'G'):
    case QOR_FOURCC('s', 'y', 's', 'I'):
    case QOR_FOURCC('s', 'y', 's', 'O'):
    case QOR_FOURCC('s', 'y', 's', 'P'):
    case QOR_FOURCC('s', 'y', 's', 'R'):
      return nullptr;
    case QOR_FOURCC('w', 'C', 'M', 'Y'):
    case QOR_FOURCC('w', 'G', 'r', 'y'):
    case QOR_FOURCC('w', 'R', 'G', 'B'):
      ThrowQORError(QOR_ERR_PARM);
    default:
      return BuiltInProfile(engine, code);
  }
}
