/*
 * Builds the colour system library's path from the system folder, loads it and fills a caller's
 * array with its entry points, which are indexed by ColorSystemEntry.
 */
#include "platform/color_system.h"

#include <string>

#include "platform/dynamic_library.h"

namespace platform {

void* LoadColorSystemModule() {
  std::string folder;
  if (!SystemFolder(&folder) || folder.size() >= 260) return nullptr;
  const std::string path = folder + "/" + QOR_COLOR_SYSTEM_LIBRARY;
  // The slash and library name add 21 characters, so a folder of 238 still fits and one of 239
  // does not.
  if (path.size() >= 260) return nullptr;
  return LoadLibraryAtPath(path);
}

void LookUpColorSystemEntries(void* module, void* entries[kColorSystemEntryCount]) {
  // Must stay in the order of ColorSystemEntry, as position alone ties a name to its index.
  static constexpr const char* kNames[kColorSystemEntryCount] = {
      "OpenColorProfileW",   "CloseColorProfile",  "SelectCMM",
      "CreateMultiProfileTransform", "TranslateColors", "TranslateBitmapBits",
      "CheckColors",         "DeleteColorTransform", "GetColorDirectoryW",
      "EnumColorProfilesA",  "EnumColorProfilesW", "GetColorProfileFromHandle",
      "WcsCreateIccProfile"};
  for (unsigned i = 0; i < kColorSystemEntryCount; ++i) entries[i] = LibrarySymbol(module, kNames[i]);
}

}  // namespace platform
