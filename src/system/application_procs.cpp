/*
 * Entry points of the application interface, returning error codes. Required pointers are tested
 * for null first, then the work runs inside Procedure: ApplicationProcedure validates the
 * application, takes the engine lock and passes the object on. The workflow getters go through
 * ReadWorkflow and differ only in how the path is delivered, and the two setters differ in the
 * form of the path they accept.
 */
#include "system/application_procs.h"

#include <cstring>
#include <string>

#include "runtime/path_conversion.h"
#include "runtime/procedure_frame.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_string.h"
#include "system/qor_application.h"

namespace {

// Validates the application and holds the engine lock around the work.
template <class Work>
uint32_t ApplicationProcedure(QORGlobals* engine, QORApplicationRef application, Work&& work) {
  return Procedure([&] {
    QORApplication* app = ValidateObjectAs<QORApplication>(application, engine);
    QOREngineLock hold(engine);
    work(app);
  });
}

// The workflow with the outs written only when all of it succeeded.
template <class WritePath>
uint32_t ReadWorkflow(QORGlobals* engine, QORApplicationRef application, uint32_t* outValue1, uint32_t* outValue2,
                      uint32_t* outChanged, WritePath&& writePath) {
  return ApplicationProcedure(engine, application, [&](QORApplication* app) {
    std::u16string path;
    uint32_t v1 = 0, v2 = 0, changed = 0;
    // Results land in locals first, and the path is delivered before the three values, so a path
    // that cannot be converted leaves the values untouched.
    app->ReadColorWorkflow(path, &v1, &v2, &changed);
    writePath(path);
    *outValue1 = v1;
    *outValue2 = v2;
    *outChanged = changed;
  });
}

}  // namespace

uint32_t RegisterApplication(QORGlobals* engine, QORApplicationRef* outApplication, const char* name, uint32_t central) {
  if (outApplication == nullptr || name == nullptr || name[0] == 0) return QOR_ERR_PARM;
  return Procedure(
      [&] {
        // The engine is checked before the lock, which is taken on it.
        ValidateGlobals(engine);
        QOREngineLock hold(engine);
        *outApplication = HandleOf<QORApplicationRef>(QORApplication::Create(engine, name, central));
      },
      [&] { *outApplication = nullptr; });
}

uint32_t ApplicationCount(QORGlobals* engine, QORApplicationRef application, uint32_t* outCount) {
  if (outCount == nullptr) return QOR_ERR_PARM;
  return ApplicationProcedure(engine, application, [&](QORApplication* app) { app->CountApplications(outCount); });
}

uint32_t GetApplications(QORGlobals* engine, QORApplicationRef application, QORApplicationList* outList) {
  if (outList == nullptr) return QOR_ERR_PARM;
  return ApplicationProcedure(engine, application, [&](QORApplication* app) { app->ListApplications(outList); });
}

uint32_t GetCentralConfigState(QORGlobals* engine, QORApplicationRef application, uint32_t* outState) {
  if (outState == nullptr) return QOR_ERR_PARM;
  return ApplicationProcedure(engine, application, [&](QORApplication* app) {
    // The path is needed for the call but not returned.
    std::u16string path;
    app->ReadCentralConfigState(path, outState);
  });
}

uint32_t GetColorWorkflow(QORGlobals* engine, QORApplicationRef application, char* path, uint32_t* outValue1,
                          uint32_t* outValue2, uint32_t* outChanged) {
  if (path == nullptr || outValue1 == nullptr || outValue2 == nullptr || outChanged == nullptr) return QOR_ERR_PARM;
  return ReadWorkflow(engine, application, outValue1, outValue2, outChanged, [&](const std::u16string& p) {
    // Conversion goes to a local buffer, so a failed one raises and leaves the caller's buffer as
    // it was. The copy is always kPathBufferUnits bytes long, and path must have that much room
    // even for a short result.
    char utf8[kPathBufferUnits];
    if (!PathToUTF8Buffer(p, utf8, 0)) ThrowQORError(QOR_ERR_STRO);
    std::memcpy(path, utf8, kPathBufferUnits);
  });
}

uint32_t GetColorWorkflowU(QORGlobals* engine, QORApplicationRef application, QORStringRef* outPath, uint32_t* outValue1,
                           uint32_t* outValue2, uint32_t* outChanged) {
  if (outPath == nullptr || outValue1 == nullptr || outValue2 == nullptr || outChanged == nullptr)
    return QOR_ERR_PARM;
  return ReadWorkflow(engine, application, outValue1, outValue2, outChanged, [&](const std::u16string& p) {
    *outPath = HandleOf<QORStringRef>(PathToQORString(p, engine, 0));
  });
}

uint32_t SetColorWorkflow(QORGlobals* engine, QORApplicationRef application, const char* path, uint32_t value1,
                          uint32_t value2) {
  // Null stands for no path, refused only when both values are 0 too; with value1 = 1 the call
  // goes on with an empty path.
  if (path == nullptr && value1 == 0 && value2 == 0) return QOR_ERR_PARM;
  return ApplicationProcedure(engine, application, [&](QORApplication* app) {
    app->WriteColorWorkflow(WidePathFromANSI(path != nullptr ? path : ""), value1, value2);
  });
}

uint32_t SetColorWorkflowU(QORGlobals* engine, QORApplicationRef application, QORStringRef path, uint32_t value1, uint32_t value2) {
  if (path == nullptr && value1 == 0 && value2 == 0) return QOR_ERR_PARM;
  return ApplicationProcedure(engine, application, [&](QORApplication* app) {
    // A given string is checked against the engine while the lock is held; null skips the check
    // and goes to the conversion as null.
    const QORString* p = path != nullptr ? ValidateObjectAs<QORString>(path, engine) : nullptr;
    app->WriteColorWorkflow(WidePathFromQORString(p), value1, value2);
  });
}
