/*
 * Carries out the calls that turn a CSA record into a profile, a profile into CSA or CRD text, and
 * a profile into a restricted replacement. Each call validates the engine and the handles first,
 * then takes the engine lock, and only then does the work. The two text calls share ExtractText
 * and differ in the writer they pass. The two restriction calls share Restrict and supply three
 * callables: whether the profile is already acceptable, whether it can be restricted, and how to
 * build the replacement.
 */
#include "synthesis/postscript_procs.h"

#include <cstring>

#include "runtime/qor_string.h"
#include "synthesis/crd_writer.h"
#include "synthesis/csa_profile.h"
#include "synthesis/csa_writer.h"
#include "synthesis/restricted_profiles.h"
#include "transform/engine/output_buffer.h"
#include "synthesis/make_profile_procedure.h"

uint32_t MakeCalCSA(QORGlobals* engine, QORProfileRef* outProfile, const CSARecord* record, uint32_t intent,
                    QORStringRef description) {
  return MakeProfileProcedure(outProfile, [&] {
    ValidateGlobals(engine);
    // The description is optional: a null one skips validation and is handed on as null.
    QORString* d = description != nullptr ? ValidateObjectAs<QORString>(description, engine) : nullptr;
    if (record == nullptr) ThrowQORError(QOR_ERR_PARM);
    CSARecord copy;
    std::memcpy(&copy, record, sizeof copy);
    QOREngineLock hold(engine);
    // Intent 4 is turned into 1 here, so the builder does not see 4. Other values go through as
    // given.
    return BuildProfileFromCSA(engine, copy, intent == 4 ? 1 : intent, d);
  });
}

namespace {

// Runs one writer over a buffer that stores or only counts. The length is assigned after the
// writer returns, so a writer that throws leaves the caller's length untouched.
template <class Write>
uint32_t ExtractText(QORGlobals* engine, QORProfileRef profileRef, uint32_t intent, char* buffer, uint32_t* outLength,
                     uint32_t capacity, Write&& write) noexcept {
  return Procedure([&] {
    ValidateGlobals(engine);
    QORProfile* profile = ValidateObjectAs<QORProfile>(profileRef, engine);
    QOREngineLock hold(engine);
    // The capacity is forced to 0 when there is no buffer, so whatever the caller passed cannot
    // make the writer store through a null pointer.
    QOROutputBuffer out(buffer, buffer != nullptr ? capacity : 0);
    write(profile, intent, out);
    if (outLength != nullptr) *outLength = out.length;
  });
}

}  // namespace

uint32_t ExtractCSA(QORGlobals* engine, QORProfileRef profile, uint32_t intent, char* buffer, uint32_t* outLength,
                    uint32_t capacity) {
  return ExtractText(engine, profile, intent, buffer, outLength, capacity, &WriteCSAPostScript);
}

uint32_t ExtractCRD(QORGlobals* engine, QORProfileRef profile, uint32_t intent, char* buffer, uint32_t* outLength,
                    uint32_t capacity) {
  return ExtractText(engine, profile, intent, buffer, outLength, capacity, &WriteCRDPostScript);
}

namespace {

// Restriction: the option list only checks; an acceptable profile comes back itself; every
// failure but a resource error is 'uPro' with the out null.
template <class Acceptable, class Restrictable, class Build>
uint32_t Restrict(QORGlobals* engine, QORProfileRef profileRef, QORProfileRef* outProfile, uint32_t* outAcceptable,
                  const QOROptionList* options, Acceptable&& acceptable, Restrictable&& restrictable,
                  Build&& build) noexcept {
  // Set by the second callable given to Procedure. While it stays false the code is returned as it
  // is; once it is true the out is nulled and the code is mapped below.
  bool engineFailure = false;
  const uint32_t code = Procedure([&] {
    ValidateGlobals(engine);
    QORProfile* profile = ValidateObjectAs<QORProfile>(profileRef, engine);
    QOREngineLock hold(engine);
    QOROptions copy = engine->Options();
    // The list is applied to a local copy, so a bad list can raise its error while the engine's
    // own options stay as they were.
    copy.SetList(engine, options);
    if (acceptable(profile)) {
      if (outAcceptable != nullptr) *outAcceptable = 1;
      if (outProfile != nullptr) *outProfile = HandleOf<QORProfileRef>(Referenced(profile));
      return;
    }
    // Stored before the checks that can throw, so a caller who gets 'uPro' from them still learns
    // that the profile was not acceptable.
    if (outAcceptable != nullptr) *outAcceptable = 0;
    // The general test runs first, so the caller's own test sees only profiles that passed it.
    if (!IsRestrictableProfile(profile) || !restrictable(profile)) ThrowQORError(QOR_ERR_UPRO);
    // With a null out nothing is built, and the call only answers whether the profile is
    // acceptable or could be tried.
    if (outProfile != nullptr) *outProfile = HandleOf<QORProfileRef>(build(profile));
  }, [&] { engineFailure = true; });
  if (!engineFailure) return code;
  if (outProfile != nullptr) *outProfile = nullptr;
  return IsResourceError(code) ? code : QOR_ERR_UPRO;
}

}  // namespace

uint32_t RestrictV2Profile(QORGlobals* engine, QORProfileRef profile, QORProfileRef* outProfile,
                           uint32_t* outAcceptable, const QOROptionList* options) {
  // The top byte of the version is the major number: 0x02400000 gives 2 and is accepted,
  // 0x04200000 gives 4 and is rebuilt.
  return Restrict(
      engine, profile, outProfile, outAcceptable, options, [](QORProfile* p) { return (p->Header().version >> 24) == 2; },
      [](QORProfile*) { return true; }, [&](QORProfile* p) { return BuildV2RestrictedProfile(engine, p); });
}

uint32_t RestrictJPEG2000(QORGlobals* engine, QORProfileRef profile, QORProfileRef* outProfile,
                          uint32_t* outAcceptable, const QOROptionList* options) {
  return Restrict(
      engine, profile, outProfile, outAcceptable, options,
      [](QORProfile* p) {
        const ProfileHeaderRecord& h = p->Header();
        // All four conditions must hold. A version 2 matrix RGB profile of class 'mntr' fails on
        // the class alone and goes on to the restriction.
        return (p->IsMatrixRGB() || p->IsSimpleGray()) && h.deviceClass == FourCC("scnr") &&
               h.pcs == FourCC("XYZ ") && (h.version >> 24) == 2;
      },
      [](QORProfile* p) {
        const uint32_t space = p->Header().colorSpace;
        // Gray passes without the corner test, which is run for RGB only. Any other colour space
        // ends in 'uPro'.
        return space == FourCC("GRAY") || (space == FourCC("RGB ") && PassesRGBCornerTest(p));
      },
      [&](QORProfile* p) { return BuildJPEG2000RestrictedProfile(engine, p); });
}
