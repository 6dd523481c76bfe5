#pragma once
// Where installed ICC profiles live on Linux (the freedesktop convention): the
// system colour directory is the first existing "color/icc" folder under
// $XDG_DATA_DIRS (default /usr/local/share:/usr/share); the folders a user's
// profiles may be in are $XDG_DATA_HOME/icc (default ~/.local/share/icc), then
// every existing "color/icc" folder under $XDG_DATA_DIRS, in that order.

#include <vector>

#include "platform/file_system.h"

namespace platform {

// False when no such folder exists.
bool GetColorDirectory(WidePath* path);
// Existing folders only, without a trailing '/'.
std::vector<WidePath> InstalledProfileFolders();

// The path with every link and "." or ".." resolved; false when it does not exist.
bool RealPath(const WidePath& path, WidePath* real);

}  // namespace platform
