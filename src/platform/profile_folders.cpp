/*
 * Derives ICC profile folders from environment variables and keeps those that exist. DataFolders
 * supplies the ordered candidates for both public lookups: GetColorDirectory stops at the first
 * match, while InstalledProfileFolders puts the user's folder first and collects them all. The
 * environment is read anew on each call.
 */
#include "platform/profile_folders.h"

#include <cstdlib>
#include <string>

namespace platform {

namespace {

// Relative values, empty ones and unset variables are all refused, so results do not depend on the
// working directory.
bool Absolute(const char* value) { return value != nullptr && value[0] == '/'; }

std::string Trimmed(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Links are followed, so a link to a folder counts as one.
bool ExistingFolder(const std::string& path) {
  FileStatus status;
  return StatPath(FromSystemPath(path.c_str()), true, &status) && status.isFolder;
}

// The absolute entries of $XDG_DATA_DIRS, or its default when it is unset or empty.
std::vector<std::string> DataFolders() {
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string all = dirs != nullptr && dirs[0] != 0 ? dirs : "/usr/local/share:/usr/share";
  std::vector<std::string> out;
  size_t start = 0;
  // For "/a/:b:/c" the result is "/a" and "/c": the trailing slash is cut and the relative entry
  // dropped.
  while (start <= all.size()) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    std::string one = all.substr(start, end - start);
    if (Absolute(one.c_str())) out.push_back(Trimmed(one));
    start = end + 1;
  }
  return out;
}

std::string UserProfileFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (Absolute(data)) return Trimmed(data) + "/icc";
  const char* home = std::getenv("HOME");
  if (!Absolute(home)) return std::string();
  std::string base = Trimmed(home);
  // With a home of "/", clearing it gives "/.local/share/icc" instead of a doubled slash.
  if (base == "/") base.clear();
  return base + "/.local/share/icc";
}

// The root already ends in '/', so only other folders get a separator.
std::string Join(const std::string& folder, const char* below) {
  return folder == "/" ? std::string("/") + below : folder + "/" + below;
}

}  // namespace

bool GetColorDirectory(WidePath* path) {
  for (const std::string& folder : DataFolders()) {
    std::string icc = Join(folder, "color/icc");
    if (!ExistingFolder(icc)) continue;
    *path = FromSystemPath(icc.c_str());
    return true;
  }
  return false;
}

std::vector<WidePath> InstalledProfileFolders() {
  std::vector<WidePath> out;
  std::string user = UserProfileFolder();
  if (!user.empty() && ExistingFolder(user)) out.push_back(FromSystemPath(user.c_str()));
  for (const std::string& folder : DataFolders()) {
    std::string icc = Join(folder, "color/icc");
    if (ExistingFolder(icc)) out.push_back(FromSystemPath(icc.c_str()));
  }
  return out;
}

// Unlike ResolveLink, this also accepts a path that is no link.
bool RealPath(const WidePath& path, WidePath* real) {
  std::string p = ToSystemPath(path);
  if (p.empty()) return false;
  char* resolved = realpath(p.c_str(), nullptr);
  if (resolved == nullptr) return false;
  try {
    *real = FromSystemPath(resolved);
  } catch (...) {
    std::free(resolved);
    throw;
  }
  std::free(resolved);
  return true;
}

}  // namespace platform
