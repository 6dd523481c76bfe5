/*
 * Wraps the preset list and preset folder code in procedures that answer with a code instead of an
 * exception. Apart from the folder look-up at the end, each one refuses null outs, then validates
 * its engine or list and takes the engine lock inside the first lambda handed to Procedure; the
 * second lambda clears the outs on failure. A host makes a list, asks its count and reads items by
 * index, while a single file's name can be had without a list.
 */
#include "system/preset_procs.h"

#include <cstring>

#include "runtime/path_conversion.h"
#include "runtime/procedure_frame.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_ref.h"
#include "runtime/qor_string.h"
#include "system/directory_procs.h"
#include "system/preset_folders.h"
#include "system/qor_preset_list.h"

namespace {

// The list and its item at index ('parm' at or beyond the count); run under the lock.
const PresetItem& ItemAt(QORPresetList* list, uint32_t index) {
  // With a count of 3, index 2 is the last one accepted. The reference is into the list, so
  // callers finish with it before they let go of the lock.
  if (index >= list->Count()) ThrowQORError(QOR_ERR_PARM);
  return list->Item(index);
}

}  // namespace

uint32_t MakePresetList(QORGlobals* engine, QORPresetListRef* outList, uint32_t kind) {
  // Tested before Procedure is entered, because the clearing lambda writes through this pointer.
  if (outList == nullptr) return QOR_ERR_PARM;
  return Procedure(
      [&] {
        ValidateGlobals(engine);
        // An unknown kind is refused before the lock is taken and before any list is created.
        if (kind != kPresetKindOther && kind != kPresetKindRecommended && kind != kPresetKindColor &&
            kind != kPresetKindProof)
          ThrowQORError(QOR_ERR_PARM);
        QOREngineLock hold(engine);
        *outList = HandleOf<QORPresetListRef>(QORPresetList::Create(engine, kind));
      },
      [&] { *outList = nullptr; });
}

uint32_t PresetListCount(QORGlobals* engine, QORPresetListRef list, uint32_t* outCount) {
  if (outCount == nullptr) return QOR_ERR_PARM;
  return Procedure(
      [&] {
        QORPresetList* l = ValidateObjectAs<QORPresetList>(list, engine);
        QOREngineLock hold(engine);
        *outCount = l->Count();
      },
      [&] { *outCount = 0; });
}

uint32_t PresetListItemFile(QORGlobals* engine, QORPresetListRef list, uint32_t index, char* path) {
  if (path == nullptr) return QOR_ERR_PARM;
  return Procedure(
      [&] {
        QORPresetList* l = ValidateObjectAs<QORPresetList>(list, engine);
        QOREngineLock hold(engine);
        if (!PathToUTF8Buffer(ItemAt(l, index).path, path, 0)) ThrowQORError(QOR_ERR_STRO);
      },
      [&] { std::memset(path, 0, kPathBufferUnits); });
}

uint32_t PresetListItemFileAndNameU(QORGlobals* engine, QORPresetListRef list, uint32_t index, QORStringRef* outPath,
                                    QORStringRef* outName) {
  if (outPath == nullptr && outName == nullptr) return QOR_ERR_PARM;
  // Either out may be null, though not both, so clearing has to test each one.
  auto clear = [&] {
    if (outPath != nullptr) *outPath = nullptr;
    if (outName != nullptr) *outName = nullptr;
  };
  return Procedure(
      [&] {
        QORPresetList* l = ValidateObjectAs<QORPresetList>(list, engine);
        QOREngineLock hold(engine);
        const PresetItem& item = ItemAt(l, index);
        // Both strings are formed before either out is written. If the path conversion throws, the
        // name's reference is given up by its holder and the host receives neither.
        QORRef<QORString> name;
        if (outName != nullptr) {
          // The display name look-up also delivers a date and a kind, which are dropped here.
          uint16_t date[6];
          uint32_t kind = 0;
          name.Reset(PresetDisplayName(engine, item.path, date, &kind));
        }
        QORRef<QORString> path(outPath != nullptr ? PathToQORString(item.path, engine, 0) : nullptr);
        if (outPath != nullptr) *outPath = HandleOf<QORStringRef>(path.Release());
        if (outName != nullptr) *outName = HandleOf<QORStringRef>(name.Release());
      },
      clear);
}

uint32_t PresetFileToName(QORGlobals* engine, const char* path, QORStringRef* outName) {
  if (path == nullptr || outName == nullptr) return QOR_ERR_PARM;
  return Procedure(
      [&] {
        ValidateGlobals(engine);
        QOREngineLock hold(engine);
        uint16_t date[6];
        uint32_t kind = 0;
        *outName = HandleOf<QORStringRef>(PresetDisplayName(engine, WidePathFromANSI(path), date, &kind));
      },
      [&] { *outName = nullptr; });
}

uint32_t PresetDirectory(QORGlobals* engine, char* path, uint32_t kind) {
  // 'TsCs' turns into 'cSet' and 'TsPs' into 'proo'; the other two preset kinds have no selector
  // of their own and fall to 0.
  const uint32_t selector = kind == kPresetKindColor   ? QOR_FOURCC('c', 'S', 'e', 't')
                            : kind == kPresetKindProof ? QOR_FOURCC('p', 'r', 'o', 'o')
                                                       : 0;  // names no folder: 'parm'
  return FindDirectory(engine, path, selector, 1);
}
