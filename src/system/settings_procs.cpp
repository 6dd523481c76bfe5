/*
 * Wraps the settings object in procedures that return a code. The shared templates check the
 * handle, take the engine lock and run a small lambda that does the work on the object; Procedure
 * receives that work and, where there is an out-parameter, a second lambda that clears it. Errors
 * inside are thrown rather than returned, so the lambdas need no result codes of their own. The
 * lock lasts until the work ends, which for loading and saving includes the file access.
 */
#include "system/settings_procs.h"

#include "profile/qor_profile.h"
#include "runtime/path_conversion.h"
#include "runtime/procedure_frame.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_string.h"
#include "system/qor_settings.h"

namespace {

QORSettings* ValidateSettings(const void* handle, QORGlobals* engine) {
  return ValidateObjectAs<QORSettings>(handle, engine);
}

// A Get: 'parm' for a null out; 'mKey' for an absent key or another type; the out cleared on
// every failure.
template <class T, class Get>
uint32_t GetProcedure(QORGlobals* engine, QORSettingsRef settings, T* out, Get&& get) {
  // This test stays outside Procedure because the failure lambda writes through out, which would
  // be wrong for a null pointer.
  if (out == nullptr) return QOR_ERR_PARM;
  return Procedure(
      [&] {
        QORSettings* s = ValidateSettings(settings, engine);
        QOREngineLock hold(engine);
        // The getter reports absence through this flag because the value cannot show it: a stored
        // 0 or a null string is a valid result.
        bool missing = false;
        T value = get(s, &missing);
        // The out is written only after this test, so the caller gets either a found value or the
        // cleared one.
        if (missing) ThrowQORError(QOR_ERR_MKEY);
        *out = value;
      },
      [&] { *out = T{}; });
}

// Has no failure lambda, since there is no out-parameter to clear. The work runs after the handle
// check and under the lock.
template <class Set>
uint32_t SetProcedure(QORGlobals* engine, QORSettingsRef settings, Set&& set) {
  return Procedure([&] {
    QORSettings* s = ValidateSettings(settings, engine);
    QOREngineLock hold(engine);
    set(s);
  });
}

// Load or save with the path as the system code page text or a string object.
template <class Work>
uint32_t FileProcedure(QORGlobals* engine, QORSettingsRef settings, const char* path, Work&& work) {
  if (path == nullptr) return QOR_ERR_PARM;
  // The path is converted inside the work lambda, so an exception from the conversion is handled
  // by Procedure like one from the load or save itself.
  return SetProcedure(engine, settings, [&](QORSettings* s) { work(s, WidePathFromANSI(path)); });
}

template <class Work>
uint32_t FileProcedureU(QORGlobals* engine, QORSettingsRef settings, QORStringRef path, Work&& work) {
  if (path == nullptr) return QOR_ERR_PARM;
  // Does not go through SetProcedure because the path is a handle too, and both handles are
  // checked before the lock is taken.
  return Procedure([&] {
    QORSettings* s = ValidateSettings(settings, engine);
    QORString* p = ValidateObjectAs<QORString>(path, engine);
    QOREngineLock hold(engine);
    work(s, WidePathFromQORString(p));
  });
}

}  // namespace

uint32_t MakeSettings(QORGlobals* engine, QORSettingsRef* outSettings, uint32_t kind) {
  if (outSettings == nullptr) return QOR_ERR_PARM;
  return Procedure(
      [&] {
        ValidateGlobals(engine);
        // Only the two known kinds are accepted. The kind is fixed from here on: Load compares it
        // with the file's kind and Save writes it as the signature.
        if (kind != kSettingsKindColor && kind != kSettingsKindProof) ThrowQORError(QOR_ERR_PARM);
        QOREngineLock hold(engine);
        *outSettings = HandleOf<QORSettingsRef>(new (engine) QORSettings(engine, kind));
      },
      [&] { *outSettings = nullptr; });
}

uint32_t GetSettingsProfile(QORGlobals* engine, QORSettingsRef settings, uint32_t key, QORProfileRef* outProfile) {
  return GetProcedure(engine, settings, outProfile, [&](QORSettings* s, bool* missing) {
    QORProfile* p = s->GetProfileEntry(key, missing);
    // Null is passed on without conversion and counts as success. A u32 entry of 0 read as a
    // profile gives a null handle, while an absent key gives 'mKey'.
    return p != nullptr ? HandleOf<QORProfileRef>(p) : nullptr;
  });
}

uint32_t GetSettingsString(QORGlobals* engine, QORSettingsRef settings, uint32_t key, QORStringRef* outString) {
  return GetProcedure(engine, settings, outString, [&](QORSettings* s, bool* missing) {
    QORString* p = s->GetStringEntry(key, missing);
    // A string entry may hold null, and the host then gets a null handle with success.
    return p != nullptr ? HandleOf<QORStringRef>(p) : nullptr;
  });
}

uint32_t GetSettingsUnsigned32(QORGlobals* engine, QORSettingsRef settings, uint32_t key, uint32_t* outValue) {
  return GetProcedure(engine, settings, outValue,
                      [&](QORSettings* s, bool* missing) { return s->GetU32Entry(key, missing); });
}

uint32_t SetSettingsProfile(QORGlobals* engine, QORSettingsRef settings, uint32_t key, QORProfileRef profile) {
  return SetProcedure(engine, settings, [&](QORSettings* s) {
    // A null handle skips validation and stores an entry with a null value; it does not remove the
    // key. Validation comes before SetProfileEntry, so a bad handle leaves the old entry in place.
    QORProfile* p = profile != nullptr ? ValidateObjectAs<QORProfile>(profile, engine) : nullptr;
    s->SetProfileEntry(key, p);
  });
}

uint32_t SetSettingsString(QORGlobals* engine, QORSettingsRef settings, uint32_t key, QORStringRef string) {
  return SetProcedure(engine, settings, [&](QORSettings* s) {
    // As with profiles, null is a value to store, and a handle that fails validation changes
    // nothing.
    QORString* p = string != nullptr ? ValidateObjectAs<QORString>(string, engine) : nullptr;
    s->SetStringEntry(key, p);
  });
}

uint32_t SetSettingsUnsigned32(QORGlobals* engine, QORSettingsRef settings, uint32_t key, uint32_t value) {
  return SetProcedure(engine, settings, [&](QORSettings* s) { s->SetU32Entry(key, value); });
}

uint32_t LoadSettings(QORGlobals* engine, QORSettingsRef settings, const char* path) {
  return FileProcedure(engine, settings, path, [](QORSettings* s, const std::u16string& p) { s->Load(p); });
}

uint32_t LoadSettingsU(QORGlobals* engine, QORSettingsRef settings, QORStringRef path) {
  return FileProcedureU(engine, settings, path, [](QORSettings* s, const std::u16string& p) { s->Load(p); });
}

uint32_t SaveSettings(QORGlobals* engine, QORSettingsRef settings, const char* path) {
  // Saving also sorts the object's entries, so it needs the lock just as a change does.
  return FileProcedure(engine, settings, path, [](QORSettings* s, const std::u16string& p) { s->Save(p); });
}

uint32_t SaveSettingsU(QORGlobals* engine, QORSettingsRef settings, QORStringRef path) {
  return FileProcedureU(engine, settings, path, [](QORSettings* s, const std::u16string& p) { s->Save(p); });
}
