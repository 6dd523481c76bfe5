/*
 * Locates the folders that hold colour and proofing presets, under either the user's or the common
 * colour folder. GetPresetFolder does the work from a preset kind; PresetLocationRank compares a
 * given folder with its results, and FindPresetDirectory reaches it through a selector table and
 * returns UTF-8 text.
 */
#include "system/preset_folders.h"

#include <cstring>

#include "runtime/file_paths.h"
#include "runtime/path_conversion.h"
#include "runtime/procedure_frame.h"
#include "runtime/qor_globals.h"
#include "runtime/tolvo_folders.h"

namespace {

struct PresetSelector {
  uint32_t selector;
  uint32_t kind;
  uint8_t perUser;
};

constexpr PresetSelector kSelectors[] = {
    {QOR_FOURCC('c', 'S', 'e', 't'), kPresetKindColor, 1},
    {QOR_FOURCC('g', 'C', 'S', ' '), kPresetKindColor, 0},
    {QOR_FOURCC('p', 'r', 'o', 'o'), kPresetKindProof, 1},
    {QOR_FOURCC('g', 'P', 'S', ' '), kPresetKindProof, 0},
};

}  // namespace

// The path is built in a local string and moved out at the end, so on failure the caller's path is
// unchanged. With create set, a failure at the second level can still leave the first folder made.
// Exceptions become false, which callers see as a missing folder.
bool GetPresetFolder(std::u16string& path, uint32_t kind, uint8_t create, uint8_t perUser) {
  const char* first = nullptr;
  const char* second = nullptr;
  switch (kind) {
    case kPresetKindColor:
    case kPresetKindOther:
      first = "Settings";
      break;
    case kPresetKindRecommended:
      first = "Settings";
      second = "Recommended";
      break;
    case kPresetKindProof:
      first = "Proofing";
      break;
    default:
      return false;
  }
  try {
    std::u16string folder;
    if (!GetTolvoColorFolder(folder, create, perUser)) return false;
    if (!AppendSubfolder(folder, first, create)) return false;
    if (second != nullptr && !AppendSubfolder(folder, second, create)) return false;
    path = std::move(folder);
    return true;
  } catch (...) {
    return false;
  }
}

// Gives 0 for the common recommended folder, 1 for the user's own settings folder and 2 for all
// others. Nothing is created, and a folder that cannot be had simply does not match. The text is
// compared exactly, so the folder must be spelled as GetPresetFolder returns it.
uint32_t PresetLocationRank(const std::u16string& folder) {
  std::u16string recommended, own;
  if (GetPresetFolder(recommended, kPresetKindRecommended, 0, 0) && folder == recommended) return 0;
  if (GetPresetFolder(own, kPresetKindColor, 0, 1) && folder == own) return 1;
  return 2;
}

uint32_t FindPresetDirectory(QORGlobals* engine, char* buffer, uint32_t selector, uint8_t create) {
  // Checked outside Procedure, because its failure handler clears kPathBufferUnits bytes of the
  // buffer.
  if (buffer == nullptr) return QOR_ERR_PARM;
  return Procedure(
      [&] {
        ValidateGlobals(engine);
        QOREngineLock hold(engine);
        const PresetSelector* found = nullptr;
        for (const PresetSelector& s : kSelectors)
          if (s.selector == selector) found = &s;
        if (found == nullptr) ThrowQORError(QOR_ERR_PARM);
        std::u16string path;
        if (!GetPresetFolder(path, found->kind, create, found->perUser)) ThrowQORError(QOR_ERR_FNF);
        if (!PathToUTF8Buffer(path, buffer, 1)) ThrowQORError(QOR_ERR_PARM);
      },
      [&] { std::memset(buffer, 0, kPathBufferUnits); });
}
