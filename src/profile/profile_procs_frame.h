#pragma once
// The profile procedures' check of a profile handle; their frame is runtime/procedure_frame.h.

#include "profile/qor_profile.h"
#include "runtime/procedure_frame.h"
#include "runtime/qor_globals.h"

inline QORProfile* ValidateProfile(const void* handle, QORGlobals* engine) {
  return ValidateObjectAs<QORProfile>(handle, engine);
}
