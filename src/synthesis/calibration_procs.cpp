/*
 * Turns the interface's profile-making calls into calls of the profile builders. The work of each
 * procedure is a lambda run by MakeProfileProcedure, which receives the out and the new profile.
 * Procedures that start from a calibration record share MakeFromRecord; the ones that start from a
 * profile or a path repeat its steps themselves. Handles and pointers are checked first, then the
 * engine lock is taken and held until the builder returns.
 */
#include "synthesis/calibration_procs.h"

#include "runtime/path_conversion.h"
#include "runtime/qor_string.h"
#include "synthesis/calibrated_lut_profiles.h"
#include "synthesis/calibrated_profiles.h"
#include "synthesis/device_model_profile.h"
#include "synthesis/make_profile_procedure.h"

namespace {

// The header's intent (4) is written as relative colorimetric.
uint32_t ProfileIntent(uint32_t intent) noexcept { return intent == 4 ? 1 : intent; }

// Engine and description validated, the record checked, then the builder under the lock.
template <class Record, class Build>
uint32_t MakeFromRecord(QORGlobals* engine, QORProfileRef* outProfile, const Record* params, QORStringRef description,
                        Build&& build) noexcept {
  // The enclosing function is noexcept, so errors thrown in this lambda have to end inside
  // MakeProfileProcedure; one that got out would terminate the process.
  return MakeProfileProcedure(outProfile, [&] {
    ValidateGlobals(engine);
    // A null description is allowed and reaches the builder as null, while any other handle has to
    // belong to this engine.
    QORString* d = description != nullptr ? ValidateObjectAs<QORString>(description, engine) : nullptr;
    if (params == nullptr) ThrowQORError(QOR_ERR_PARM);
    QOREngineLock hold(engine);
    // The builder reads the caller's record by reference, so the record must not change until the
    // call returns.
    return build(*params, d);
  });
}

}  // namespace

uint32_t MakeCalRGB(QORGlobals* engine, QORProfileRef* outProfile, const CalRGBParams* params, uint32_t intent,
                    QORStringRef description) {
  return MakeFromRecord(engine, outProfile, params, description, [&](const CalRGBParams& p, QORString* d) {
    // An intent of 4 arrives here as 1; other values pass unchanged, without a range check at this
    // level.
    return BuildCalRGBProfile(engine, p, ProfileIntent(intent), d);
  });
}

uint32_t MakeSimpleRGB(QORGlobals* engine, QORProfileRef* outProfile, const SimpleRGBParams* params, uint32_t intent,
                       QORStringRef description) {
  return MakeFromRecord(engine, outProfile, params, description, [&](const SimpleRGBParams& p, QORString* d) {
    return BuildSimpleRGBProfile(engine, p, ProfileIntent(intent), d);
  });
}

uint32_t MakeCalGray(QORGlobals* engine, QORProfileRef* outProfile, const CalGrayParams* params, uint32_t intent,
                     QORStringRef description) {
  return MakeFromRecord(engine, outProfile, params, description, [&](const CalGrayParams& p, QORString* d) {
    return BuildCalGrayProfile(engine, p, ProfileIntent(intent), d);
  });
}

uint32_t MakeCalBlack(QORGlobals* engine, QORProfileRef* outProfile, const CalBlackParams* params, uint32_t intent,
                      QORStringRef description) {
  return MakeFromRecord(engine, outProfile, params, description, [&](const CalBlackParams& p, QORString* d) {
    return BuildCalBlackProfile(engine, p, ProfileIntent(intent), d);
  });
}

// The source comes before the out here, and there is no intent to choose, since the builder sets
// it.
uint32_t MakeLinearRGB(QORGlobals* engine, QORProfileRef source, QORProfileRef* outProfile,
                       QORStringRef description) {
  return MakeProfileProcedure(outProfile, [&] {
    ValidateGlobals(engine);
    QORProfile* s = ValidateObjectAs<QORProfile>(source, engine);
    QORString* d = description != nullptr ? ValidateObjectAs<QORString>(description, engine) : nullptr;
    QOREngineLock hold(engine);
    // This is narrower than the colour spaces the RGB derivation admits: an XYZ, YCbr or 3CLR
    // source is refused here with 'upro'.
    if (s->Header().colorSpace != FourCC("RGB ")) ThrowQORError(QOR_ERR_UPRO);
    return BuildLinearRGBProfile(engine, s, d);
  });
}

uint32_t MakeCalLab(QORGlobals* engine, QORProfileRef* outProfile, const CalLabParams* params, uint32_t intent,
                    QORStringRef description) {
  return MakeFromRecord(engine, outProfile, params, description, [&](const CalLabParams& p, QORString* d) {
    return BuildCalLabProfile(engine, p, ProfileIntent(intent), d);
  });
}

uint32_t MakeCalCMYK(QORGlobals* engine, QORProfileRef* outProfile, const CalCMYKParams* params, uint32_t intent,
                     QORStringRef description, uint32_t reserved) {
  return MakeFromRecord(engine, outProfile, params, description, [&](const CalCMYKParams& p, QORString* d) {
    // The test sits in the build step, so a bad engine, description or record is reported before a
    // non-zero reserved value.
    if (reserved != 0) ThrowQORError(QOR_ERR_PARM);
    return BuildCalCMYKProfile(engine, p, ProfileIntent(intent), d);
  });
}

uint32_t MakeCallbackCMYK(QORGlobals* engine, QORProfileRef* outProfile, const CallbackCMYKParams* params,
                          uint32_t intent, QORStringRef description) {
  return MakeFromRecord(engine, outProfile, params, description, [&](const CallbackCMYKParams& p, QORString* d) {
    return BuildCallbackCMYKProfile(engine, p, ProfileIntent(intent), d);
  });
}

uint32_t MakeCDMP(QORGlobals* engine, QORProfileRef* outProfile, const char* path) {
  return MakeProfileProcedure(outProfile, [&] {
    ValidateGlobals(engine);
    if (path == nullptr) ThrowQORError(QOR_ERR_PARM);
    QOREngineLock hold(engine);
    // The converted path is a temporary that lives until the builder returns, so the builder may
    // read it throughout the call.
    return BuildProfileFromCDMP(engine, WidePathFromANSI(path));
  });
}
