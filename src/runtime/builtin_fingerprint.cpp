/*
 * Takes a temporary reference to the built-in profile to read its fingerprint.
 */
#include "runtime/builtin_fingerprint.h"

#include "profile/builtin_profiles.h"
#include "profile/qor_profile.h"

uint32_t ComputeBuiltinFingerprint(QORGlobals* engine) {
  QORRef<QORProfile> flat(BuiltInFlatXYZProfile(engine));
  return flat->Fingerprint();
}
