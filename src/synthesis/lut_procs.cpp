/*
 * Checks the arguments of the two device link procedures and passes them to the matching builder,
 * for a file path or for a text in memory. Null required arguments are refused before the shared
 * procedure frame is entered. Inside it the engine is validated first, then the string handles
 * against that engine, and then the lock is taken.
 */
#include "synthesis/lut_procs.h"

#include "profile/profile_procs_frame.h"
#include "runtime/qor_string.h"
#include "synthesis/lut_device_link.h"

namespace {

QORString* ValidateString(void* handle, QORGlobals* engine) { return ValidateObjectAs<QORString>(handle, engine); }

// A null handle means no description and reaches the builder as null; any other handle must pass
// validation.
QORString* ValidateOptionalString(void* handle, QORGlobals* engine) {
  return handle != nullptr ? ValidateString(handle, engine) : nullptr;
}

}  // namespace

uint32_t MakeDeviceLinkFromLUT(QORGlobals* engine, QORProfileRef* outProfile, void* path, uint32_t format,
                               void* description, const QOROptionList* options) {
  if (outProfile == nullptr || path == nullptr) return QOR_ERR_PARM;
  return OutProcedure(outProfile, [&] {
    ValidateGlobals(engine);
    QORString* p = ValidateString(path, engine);
    QORString* d = ValidateOptionalString(description, engine);
    // The lock is a local of the body, so it is held until the builder has returned or thrown.
    QOREngineLock hold(engine);
    return BuildDeviceLinkFromLUTFile(engine, p, format, d, options);
  });
}

uint32_t MakeDeviceLinkFromLUTBuffer(QORGlobals* engine, QORProfileRef* outProfile, const void* buffer, uint32_t count,
                                     void* name, void* description, const QOROptionList* options) {
  if (outProfile == nullptr || buffer == nullptr || name == nullptr) return QOR_ERR_PARM;
  return OutProcedure(outProfile, [&] {
    ValidateGlobals(engine);
    QORString* n = ValidateString(name, engine);
    QORString* d = ValidateOptionalString(description, engine);
    QOREngineLock hold(engine);
    return BuildDeviceLinkFromLUTBuffer(engine, buffer, count, n, d, options);
  });
}
