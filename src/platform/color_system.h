#pragma once
// The colour system library: loaded from the system folder, its thirteen entry points looked
// up in a fixed order (a missing one stays null).

#include "platform/color_system_api.h"

namespace platform {

enum ColorSystemEntry : unsigned {
  kOpenColorProfileW,
  kCloseColorProfile,
  kSelectCMM,
  kCreateMultiProfileTransform,
  kTranslateColors,
  kTranslateBitmapBits,
  kCheckColors,
  kDeleteColorTransform,
  kGetColorDirectoryW,
  kEnumColorProfilesA,
  kEnumColorProfilesW,
  kGetColorProfileFromHandle,
  kWcsCreateIccProfile,
  kColorSystemEntryCount
};

// Null when the system folder cannot be had, the path does not fit 260 bytes or the library
// does not load.
void* LoadColorSystemModule();
void LookUpColorSystemEntries(void* module, void* entries[kColorSystemEntryCount]);

}  // namespace platform
