#pragma once
// The shell's special folders, taken from the XDG base-directory variables:
// roaming application data = $XDG_CONFIG_HOME (~/.config), local application
// data = $XDG_CACHE_HOME (~/.cache), common program files = the first folder of
// $XDG_DATA_DIRS (/usr/local/share). Relative or empty values are ignored.

#include "platform/file_system.h"

namespace platform {

enum class SpecialFolder { kRoamingAppData, kLocalAppData, kCommonProgramFiles };

// The folder's path without a trailing '/'; with create a missing folder (and its
// parents) is made. False when no path can be formed or, with create, made.
bool GetSpecialFolderPath(SpecialFolder folder, bool create, WidePath* path);

}  // namespace platform
