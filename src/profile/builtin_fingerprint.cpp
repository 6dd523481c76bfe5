/*
 * Fills the engine's slot while it holds 0, opening the profile just for that and then releasing
 * it.
 */
#include "profile/builtin_fingerprint.h"

#include "profile/builtin_profiles.h"
#include "profile/qor_profile.h"

uint32_t BuiltinFingerprint(QORGlobals* engine) {
  uint32_t& slot = engine->BuiltinFingerprintSlot();
  if (slot == 0) {
    QORRef<QORProfile> flat(BuiltInFlatXYZProfile(engine));
    slot = flat->Fingerprint();
  }
  return slot;
}
