/*
 * Translates a four-character selector into a folder path and hands it out either as UTF-8 text in
 * the caller's buffer or as a string object. Both entries check the engine, take its lock and go
 * through FolderBySelector, which finds the selector's row in one table and calls the matching
 * folder function. They differ only in how the path is returned and what a failure does to the
 * out.
 */
#include "system/directory_procs.h"

#include <cstring>
#include <string>

#include "qor/fourcc.h"
#include "runtime/path_conversion.h"
#include "runtime/procedure_frame.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_string.h"
#include "runtime/tolvo_folders.h"
#include "system/preset_folders.h"
#include "system/profile_folder_scan.h"

namespace {

enum class Folder : uint8_t { kTolvo, kTolvoColor, kProfiles, kPreset, kSystemColor };

// perUser chooses between the user's folder and the common one and has no effect for kSystemColor.
// presetKind is read for kPreset rows alone and is 0 in the others.
struct DirectorySelector {
  uint32_t selector;
  Folder folder;
  uint8_t perUser;
  uint32_t presetKind;
};

// Selectors are compared as whole 32-bit values, so letter case and the closing space count. The
// four preset selectors also stand in the table of preset_folders.cpp, and a change to one must be
// made in both.
constexpr DirectorySelector kSelectors[] = {
    {QOR_FOURCC('t', 'l', 'v', 'o'), Folder::kTolvo, 1, 0},
    {QOR_FOURCC('g', 'T', 'l', 'v'), Folder::kTolvo, 0, 0},
    {QOR_FOURCC('t', 'C', 'o', 'l'), Folder::kTolvoColor, 1, 0},
    {QOR_FOURCC('g', 'T', 'C', ' '), Folder::kTolvoColor, 0, 0},
    // The profiles folder is the common one for both.
    {QOR_FOURCC('t', 'P', 'r', 'o'), Folder::kProfiles, 0, 0},
    {QOR_FOURCC('g', 'T', 'P', ' '), Folder::kProfiles, 0, 0},
    {QOR_FOURCC('c', 'S', 'e', 't'), Folder::kPreset, 1, kPresetKindColor},
    {QOR_FOURCC('g', 'C', 'S', ' '), Folder::kPreset, 0, kPresetKindColor},
    {QOR_FOURCC('p', 'r', 'o', 'o'), Folder::kPreset, 1, kPresetKindProof},
    {QOR_FOURCC('g', 'P', 'S', ' '), Folder::kPreset, 0, kPresetKindProof},
    {QOR_FOURCC('s', 'P', 'r', 'o'), Folder::kSystemColor, 0, 0},
    {QOR_FOURCC('g', 'S', 'P', ' '), Folder::kSystemColor, 0, 0},
};

// Called with the engine lock held.
std::u16string FolderBySelector(QORGlobals* engine, uint32_t selector, uint32_t create) {
  const DirectorySelector* found = nullptr;
  // The loop runs on after a match, so the last row would win; this makes no difference while each
  // selector stands in the table once.
  for (const DirectorySelector& s : kSelectors)
    if (s.selector == selector) found = &s;
  if (found == nullptr) ThrowQORError(QOR_ERR_PARM);
  // The folder functions take an 8-bit flag. Reducing the value to 0 or 1 first keeps a create of
  // 256 true, where a plain cast would turn it into 0.
  const uint8_t make = create != 0 ? 1 : 0;
  std::u16string path;
  bool ok = false;
  switch (found->folder) {
    case Folder::kTolvo:
      ok = GetTolvoFolder(path, make, found->perUser);
      break;
    case Folder::kTolvoColor:
      ok = GetTolvoColorFolder(path, make, found->perUser);
      break;
    case Folder::kProfiles:
      ok = GetProfilesFolder(path, 0, make, found->perUser);
      break;
    case Folder::kPreset:
      ok = GetPresetFolder(path, found->presetKind, make, found->perUser);
      break;
    case Folder::kSystemColor:
      ok = GetSystemColorDirectory(engine, path, make);
      break;
  }
  if (!ok) ThrowQORError(QOR_ERR_FNF);
  return path;
}

}  // namespace

uint32_t FindDirectory(QORGlobals* engine, char* buffer, uint32_t selector, uint32_t create) {
  // Answered before Procedure is entered, since the failure handler clears the buffer. That
  // handler writes kPathBufferUnits bytes whatever the path's length, so the caller's buffer must
  // have at least that size.
  if (buffer == nullptr) return QOR_ERR_PARM;
  return Procedure(
      [&] {
        ValidateGlobals(engine);
        QOREngineLock hold(engine);
        std::u16string path = FolderBySelector(engine, selector, create);
        // A cut or empty path with success could lead the host to the wrong folder.
        if (!PathToUTF8Buffer(path, buffer, 1)) ThrowQORError(QOR_ERR_STRO);
      },
      [&] { std::memset(buffer, 0, kPathBufferUnits); });
}

uint32_t FindDirectoryU(QORGlobals* engine, QORStringRef* outPath, uint32_t selector, uint32_t create) {
  if (outPath == nullptr) return QOR_ERR_PARM;
  // No failure handler is needed: the out is assigned in the last step, after everything that can
  // throw.
  return Procedure([&] {
    ValidateGlobals(engine);
    QOREngineLock hold(engine);
    std::u16string path = FolderBySelector(engine, selector, create);
    *outPath = HandleOf<QORStringRef>(PathToQORString(path, engine, 1));
  });
}
