/*
 * Turns a folder kind into a path built from environment variables, with fixed fallbacks.
 * GetSpecialFolderPath gets the string from the helpers, strips trailing slashes, converts it and,
 * if asked, creates the folder. The output is assigned only on success, so a false return leaves
 * the caller's path untouched.
 */
#include "platform/special_folders.h"

#include <cstdlib>
#include <string>

namespace platform {

namespace {

bool Absolute(const char* value) { return value != nullptr && value[0] == '/'; }

std::string FromHome(const char* below) {
  const char* home = std::getenv("HOME");
  if (!Absolute(home)) return std::string();
  std::string path = home;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // With HOME set to "/" the prefix is emptied, so the result is "/.config" and not "//.config".
  if (path == "/") path.clear();
  return path + below;
}

std::string FirstDataFolder() {
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  if (dirs != nullptr) {
    std::string all = dirs;
    size_t start = 0;
    while (start <= all.size()) {
      size_t end = all.find(':', start);
      // The last entry has no ':' after it and runs to the end; start then becomes size + 1, which
      // ends the loop.
      if (end == std::string::npos) end = all.size();
      std::string one = all.substr(start, end - start);
      if (!one.empty() && one[0] == '/') return one;
      start = end + 1;
    }
  }
  return "/usr/local/share";
}

}  // namespace

bool GetSpecialFolderPath(SpecialFolder folder, bool create, WidePath* path) {
  std::string p;
  const char* value = nullptr;
  switch (folder) {
    case SpecialFolder::kRoamingAppData:
      value = std::getenv("XDG_CONFIG_HOME");
      p = Absolute(value) ? std::string(value) : FromHome("/.config");
      break;
    case SpecialFolder::kLocalAppData:
      value = std::getenv("XDG_CACHE_HOME");
      p = Absolute(value) ? std::string(value) : FromHome("/.cache");
      break;
    case SpecialFolder::kCommonProgramFiles:
      p = FirstDataFolder();
      break;
  }
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p.empty()) return false;
  WidePath wide = FromSystemPath(p.c_str());
  if (create && !MakeFolderAndParents(wide)) return false;
  *path = std::move(wide);
  return true;
}

}  // namespace platform
