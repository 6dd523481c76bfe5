/*
 * Implements the extraction procedures as thin shells around the Derive functions. Each one
 * validates its objects, takes the engine lock, derives, and turns exceptions into return codes
 * through ExtractProcedure. ExtractGamma builds on ExtractSimpleRGB and that on ExtractCalRGB, so
 * validation, lock and error mapping can be nested.
 */
#include "synthesis/extraction_procs.h"

#include "profile/qor_profile.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "synthesis/calibration_extraction.h"
#include "transform/sampled_comparison_calibration.h"

namespace {

// The body validates and returns 0 or 'parm'; engine failures other than resource errors
// become 'bPro'. Other exceptions pass on: the procedure wrapper makes them 'gen ', and
// the comparison that calls ExtractCalRGB inside a procedure leaves its outs alone for them.
template <class Body>
uint32_t ExtractProcedure(Body&& body) {
  // How a code leaves the body matters: a returned 'parm' reaches the caller unchanged, while a
  // thrown one becomes 'bPro'.
  try {
    return body();
  } catch (const QORException& e) {
    return IsResourceError(e.Code()) ? e.Code() : QOR_ERR_BPRO;
  }
}

// Validates engine and profile, refuses a null record, then derives under the lock.
template <class Record, class Flag, class Derive>
uint32_t ExtractRecord(QORGlobals* engine, const void* profile, Record* params, Flag* flag, Derive&& derive) {
  return ExtractProcedure([&]() -> uint32_t {
    ValidateGlobals(engine);
    QORProfile* p = ValidateObjectAs<QORProfile>(profile, engine);
    if (params == nullptr) return QOR_ERR_PARM;
    QOREngineLock hold(engine);
    const uint8_t result = derive(p, *params);
    // The flag is written only after the derivation has succeeded; when it throws, the caller's
    // value stays.
    if (flag != nullptr) *flag = result;
    return 0;
  });
}

// Turns the code returned by a nested procedure back into an exception, so that the outer
// ExtractProcedure maps it once more.
void RaiseIf(uint32_t code) {
  if (code != 0) ThrowQORError(code);
}

}  // namespace

uint32_t ExtractCalRGB(QORGlobals* engine, void* profile, CalRGBParams* out, uint8_t* exact) {
  // An installed extractor replaces everything below, including validation and lock, and its code
  // is returned as it is.
  if (CalRGBExtractor standIn = InstalledCalRGBExtractor()) return standIn(engine, profile, out, exact);
  return ExtractRecord(engine, profile, out, exact, DeriveCalRGBParams);
}

uint32_t ExtractCalRGBProcedure(QORGlobals* engine, QORProfileRef profile, CalRGBParams* params, uint8_t* exact) {
  return ExtractCalRGB(engine, profile, params, exact);
}

uint32_t ExtractSimpleRGB(QORGlobals* engine, QORProfileRef profile, SimpleRGBParams* params, uint8_t* exact) {
  return ExtractProcedure([&]() -> uint32_t {
    ValidateGlobals(engine);
    ValidateObjectAs<QORProfile>(profile, engine);
    if (params == nullptr) return QOR_ERR_PARM;
    QOREngineLock hold(engine);
    CalRGBParams calibration{};
    // ExtractCalRGB takes the lock again while it is held here, so the lock must allow nesting in
    // one thread.
    RaiseIf(ExtractCalRGB(engine, profile, &calibration, exact));
    uint8_t same = 0;
    if (!RGBColorimetryFromMatrix(calibration, *params, same)) ThrowQORError(QOR_ERR_BPRO);
    // The result is exact only if both steps were: the calibration, whose flag is already in
    // *exact, and its conversion to colorimetry.
    if (exact != nullptr) *exact = *exact != 0 && same != 0 ? 1 : 0;
    return 0;
  });
}

uint32_t ExtractCalGray(QORGlobals* engine, QORProfileRef profile, CalGrayParams* params, uint8_t* exact) {
  return ExtractRecord(engine, profile, params, exact, DeriveCalGrayParams);
}

uint32_t ExtractCalLab(QORGlobals* engine, QORProfileRef profile, CalLabParams* params, uint8_t* exact) {
  return ExtractRecord(engine, profile, params, exact, DeriveCalLabParams);
}

uint32_t ExtractCalBlack(QORGlobals* engine, QORProfileRef profile, CalBlackParams* params, uint32_t* straight) {
  return ExtractProcedure([&]() -> uint32_t {
    ValidateGlobals(engine);
    QORProfile* p = ValidateObjectAs<QORProfile>(profile, engine);
    // The caller supplies the ramp's storage, so its description is checked before anything is
    // derived: entries of width 1 or 2, and 3 to 4097 of them. Counts of 2 or 4098 are 'parm'.
    if (params == nullptr || params->toneRamp.entries == nullptr ||
        (params->toneRamp.width != 1 && params->toneRamp.width != 2) || params->toneRamp.count < 3 ||
        params->toneRamp.count > 4097)
      return QOR_ERR_PARM;
    QOREngineLock hold(engine);
    const uint8_t result = DeriveCalBlackParams(p, *params);
    if (straight != nullptr) *straight = result;
    return 0;
  });
}

// Once the arguments are accepted the result is preset to 1.0, which remains if the derivation
// fails. A nonzero mode derives the gamma directly; mode 0 takes it from the simple RGB parameters
// and so fails wherever those cannot be extracted.
uint32_t ExtractGamma(QORGlobals* engine, QORProfileRef profile, double* gamma, uint32_t mode) {
  return ExtractProcedure([&]() -> uint32_t {
    ValidateGlobals(engine);
    QORProfile* p = ValidateObjectAs<QORProfile>(profile, engine);
    if (gamma == nullptr) return QOR_ERR_PARM;
    QOREngineLock hold(engine);
    *gamma = 1.0;
    if (mode != 0) {
      *gamma = DeriveGamma(p);
      return 0;
    }
    SimpleRGBParams simple{};
    RaiseIf(ExtractSimpleRGB(engine, profile, &simple, nullptr));
    *gamma = simple.gamma;
    return 0;
  });
}
