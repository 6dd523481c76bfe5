/*
 * Wraps the dynamic loader: libraries open by absolute path, and symbols, string resources and the
 * system folder are found through it. A null library is tolerated throughout, so look-ups can
 * follow a failed load.
 */
#include "platform/dynamic_library.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

namespace platform {

void* LoadLibraryAtPath(const std::string& path) noexcept {
  // An embedded NUL would cut the path short at c_str() and load a different file.
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return nullptr;
  // RTLD_NOW makes unresolved functions fail here instead of at a later call; RTLD_LOCAL keeps the
  // symbols from libraries loaded afterwards.
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* LibrarySymbol(void* library, const char* name) noexcept {
  return library != nullptr ? dlsym(library, name) : nullptr;
}

void FreeLibrary(void* library) noexcept {
  if (library != nullptr) dlclose(library);
}

uint32_t LoadModuleString(void* library, uint32_t id, char* buffer, uint32_t capacity) noexcept {
  using StringResource = const char* (*)(uint32_t);
  if (buffer == nullptr || capacity == 0) return 0;
  buffer[0] = 0;
  auto resource = reinterpret_cast<StringResource>(LibrarySymbol(library, "ModuleStringResource"));
  const char* text = resource != nullptr ? resource(id) : nullptr;
  if (text == nullptr) return 0;
  // One byte is kept for the NUL: capacity 8 with a text of 10 copies 7 and returns 7.
  const size_t length = strnlen(text, capacity - 1);
  std::memcpy(buffer, text, length);
  buffer[length] = 0;
  return static_cast<uint32_t>(length);
}

bool SystemFolder(std::string* path) {
  const char* value = std::getenv("QOR_SYSTEM_FOLDER");
  if (value != nullptr && value[0] == '/') {
    *path = value;
  } else {
    Dl_info info{};
    // Asks which loaded module contains this very function; its file name gives the folder.
    if (dladdr(reinterpret_cast<void*>(&SystemFolder), &info) == 0 || info.dli_fname == nullptr) return false;
    std::string self = info.dli_fname;
    const size_t slash = self.rfind('/');
    if (self.empty() || self[0] != '/' || slash == std::string::npos) return false;
    *path = self.substr(0, slash);
  }
  while (path->size() > 1 && path->back() == '/') path->pop_back();
  return true;
}

}  // namespace platform
