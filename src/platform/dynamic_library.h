#pragma once
// Dynamic libraries: loading by absolute path only (a bare or relative name would be searched
// for, and an empty one names the main program), symbol look-up, unloading, and the string
// resources a module offers through its exported "ModuleStringResource".

#include <cstdint>
#include <string>

namespace platform {

// Null for an empty or relative path and when the load fails.
void* LoadLibraryAtPath(const std::string& path) noexcept;
void* LibrarySymbol(void* library, const char* name) noexcept;
void FreeLibrary(void* library) noexcept;

// The module's string resource id, NUL-terminated and cut to capacity bytes; its length, 0
// when the module has no such string (or no string resources at all).
uint32_t LoadModuleString(void* library, uint32_t id, char* buffer, uint32_t capacity) noexcept;

// The system folder the colour system is loaded from: $QOR_SYSTEM_FOLDER when absolute, else
// the folder of this library. False when neither can be had.
bool SystemFolder(std::string* path);

}  // namespace platform
