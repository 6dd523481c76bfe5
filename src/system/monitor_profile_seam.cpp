/*
 * Answers main monitor profile requests with QOR_ERR_NIMP and a null out.
 */
#include "system/monitor_profile.h"

#include "qor/errors.h"

uint32_t MainMonitorProfile(QORGlobals*, QORProfileRef* outProfile) {
  if (outProfile != nullptr) *outProfile = nullptr;
  return QOR_ERR_NIMP;
}
