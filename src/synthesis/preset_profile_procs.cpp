/*
 * Gives profiles for JPEG 2000 Lab and Jab declarations and for film codes. The procedures
 * validate the engine, take its lock and hand over to a builder inside MakeProfileProcedure, which
 * receives the out pointer and the builder's result.
 */
#include "synthesis/preset_profile_procs.h"

#include "profile/builtin_profiles.h"
#include "synthesis/film_profiles.h"
#include "synthesis/jpx_lab_profile.h"
#include "synthesis/make_profile_procedure.h"

uint32_t ProfileFromJPXLabParams(QORGlobals* engine, QORProfileRef* outProfile, const uint8_t* bits,
                                 const JPXLabParams* params) {
  if (bits == nullptr) return QOR_ERR_PARM;
  return MakeProfileProcedure(outProfile, [&] {
    ValidateGlobals(engine);
    QOREngineLock hold(engine);
    *outProfile = nullptr;
    return BuildJPXLabProfile(engine, bits, params);
  });
}

uint32_t ProfileFromJPXJabParams(QORGlobals* engine, QORProfileRef* outProfile, const void* first, const void*) {
  if (first == nullptr) return QOR_ERR_PARM;
  return MakeProfileProcedure(outProfile, [&] {
    ValidateGlobals(engine);
    QOREngineLock hold(engine);
    *outProfile = nullptr;
    // The parameters do not influence the choice, so every successful call asks for the same
    // built-in profile.
    return BuiltInProfile(engine, FourCC("LD50"));
  });
}

uint32_t MakeDPX(QORGlobals* engine, QORProfileRef* outProfile, uint32_t code) {
  return MakeProfileProcedure(outProfile, [&] {
    ValidateGlobals(engine);
    QOREngineLock hold(engine);
    return BuildDPXProfile(engine, code);
  });
}
