#pragma once
// The path of the program this process runs: what an application record names as its
// module, so that a record outlives its program only while the program is installed.

#include "platform/file_system.h"

namespace platform {

// The absolute path of the running executable; empty when it cannot be read.
WidePath ExecutablePath();

}  // namespace platform
