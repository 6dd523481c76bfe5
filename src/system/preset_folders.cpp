#include "system/preset_folders.h"

#include "runtime/file_paths.h"
#include "runtime/tolvo_folders.h"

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

uint32_t PresetLocationRank(const std::u16string& folder) {
  std::u16string recommended, own;
  if (GetPresetFolder(recommended, kPresetKindRecommended, 0, 0) && folder == recommended) return 0;
  if (GetPresetFolder(own, kPresetKindColor, 0, 1) && folder == own) return 1;
  return 2;
}
