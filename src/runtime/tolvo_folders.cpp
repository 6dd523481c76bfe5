/*
 * Builds folder paths in steps: a platform base folder, then "Tolvo", then "Color" on the result
 * of the first function. Each step works on a local string, and the caller's path is replaced only
 * after all steps succeed. Exceptions become false, so callers have one kind of failure to handle.
 */
#include "runtime/tolvo_folders.h"

#include "platform/special_folders.h"
#include "runtime/file_paths.h"
#include "runtime/qor_file.h"

bool GetTolvoFolder(std::u16string& path, uint8_t create, uint8_t perUser) {
  try {
    std::u16string base;
    platform::SpecialFolder which =
        perUser ? platform::SpecialFolder::kRoamingAppData : platform::SpecialFolder::kCommonProgramFiles;
    if (!platform::GetSpecialFolderPath(which, create != 0, &base)) return false;
    // Success only for the joined folder: a path the caller held before proves nothing.
    if (!AppendSubfolder(base, "Tolvo", create)) return false;
    path = std::move(base);
    return true;
  } catch (...) {
    return false;
  }
}

bool GetTolvoColorFolder(std::u16string& path, uint8_t create, uint8_t perUser) {
  try {
    std::u16string tolvo;
    // The create flag is passed on, so a missing parent is made before its subfolder.
    if (!GetTolvoFolder(tolvo, create, perUser)) return false;
    if (!AppendSubfolder(tolvo, "Color", create)) return false;
    path = std::move(tolvo);
    return true;
  } catch (...) {
    return false;
  }
}
