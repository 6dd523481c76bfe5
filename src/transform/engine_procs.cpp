/*
 * Procedures through which callers list the engines, choose one and set or read the direct CMM's
 * path. Each does its work inside Procedure, whose result is the returned error code, and
 * validates the globals before taking the engine lock. The lock is held for the rest of the body,
 * so the list, options and path fields are used under it. The two list queries pass a second
 * function that clears their outputs.
 */
#include "transform/engine_procs.h"

#include "qor/options.h"
#include "runtime/path_conversion.h"
#include "runtime/procedure_frame.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_ref.h"
#include "runtime/qor_string.h"
#include "transform/engine_list.h"
#include "transform/wrapper_transforms.h"

uint32_t EngineCount(QORGlobals* engine, uint32_t* outCount) {
  if (outCount == nullptr) return QOR_ERR_PARM;
  return Procedure(
      [&] {
        ValidateGlobals(engine);
        QOREngineLock hold(engine);
        *outCount = EngineList(engine)->Count();
      },
      [&] { *outCount = 0; });
}

uint32_t EngineInfo(QORGlobals* engine, uint32_t index, QORStringRef* outName, uint32_t* outKind, uint32_t* outCMM) {
  return Procedure(
      [&] {
        ValidateGlobals(engine);
        QOREngineLock hold(engine);
        const QOREngineListEntry* entry = EngineList(engine)->EntryAt(index);
        // The caller receives a reference of its own, separate from the one the list entry holds.
        if (outName != nullptr) *outName = HandleOf<QORStringRef>(Referenced(entry->name));
        if (outKind != nullptr) *outKind = entry->kind;
        if (outCMM != nullptr) *outCMM = entry->cmm;
      },
      [&] {
        if (outName != nullptr) *outName = nullptr;
        if (outKind != nullptr) *outKind = 0;
        if (outCMM != nullptr) *outCMM = 0;
      });
}

uint32_t SetEngine(QORGlobals* engine, uint32_t kind, uint32_t cmm, QOREngineProgressProc progress, void* refcon) {
  return Procedure([&] {
    ValidateGlobals(engine);
    QOREngineLock hold(engine);
    // Both options are stored before the wrappers are rebuilt, and nothing here restores the old
    // values if a later step throws.
    engine->Options().Set(engine, QOR_OPT_CMS, kind);
    engine->Options().Set(engine, QOR_OPT_CMM, cmm);
    RebuildWrappers(engine, progress, refcon);
  });
}

uint32_t SetPathToDirectCallExternalCMM(QORGlobals* engine, QORStringRef path) {
  return Procedure([&] {
    ValidateGlobals(engine);
    const QORString* string = path != nullptr ? ValidateObjectAs<QORString>(path, engine) : nullptr;
    QOREngineLock hold(engine);
    engine->directCMMPath = WidePathFromQORString(string);
    // The first call only marks the path as set; each later call asks for a reload, even when the
    // path is unchanged.
    if (engine->directCMMPathSet == 0) engine->directCMMPathSet = 1;
    else engine->directCMMReloadNeeded = 1;
  });
}

uint32_t GetDirectExternalCMMPath(QORGlobals* engine, QORStringRef* outPath) {
  if (outPath == nullptr) return QOR_ERR_PARM;
  return Procedure([&] {
    ValidateGlobals(engine);
    QOREngineLock hold(engine);
    if (engine->directCMMPathSet != 0) *outPath = HandleOf<QORStringRef>(PathToQORString(engine->directCMMPath, engine, 0));
  });
}
