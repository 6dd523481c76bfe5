/*
 * Joins and splits paths. The append overloads all end in the std::u16string one, which settles
 * the separator, and AppendSubfolder builds on them. GetParentFolder and GetFileNamePart ask
 * IsFolder first, so their answer depends on what exists on disk as well as on the text.
 */
#include "runtime/file_paths.h"

#include "runtime/path_conversion.h"
#include "platform/file_system.h"
#include "runtime/qor_file.h"

namespace {

constexpr char16_t kSeparator = u'/';

}  // namespace

void AppendPathComponent(std::u16string& path, const std::u16string& name) {
  if (path.empty()) {
    path = name;
    return;
  }
  bool pathEnds = path.back() == kSeparator;
  bool nameBegins = !name.empty() && name.front() == kSeparator;
  // "a/" and "/b" lose one slash, "a" and "b" gain one, and both give "a/b". An empty name still
  // adds the separator: "a" becomes "a/".
  if (pathEnds && nameBegins)
    path.pop_back();
  else if (!pathEnds && !nameBegins)
    path.push_back(kSeparator);
  path += name;
}

void AppendPathComponent(std::u16string& path, const char16_t* name) {
  if (name == nullptr) return;
  AppendPathComponent(path, std::u16string(name));
}

void AppendPathComponentUTF8(std::u16string& path, const char* name) {
  if (name == nullptr) return;
  AppendPathComponent(path, UTF8ToWide(name));
}

bool AppendSubfolder(std::u16string& path, const char* name, uint8_t create) {
  try {
    // Works on a copy, so a failed check or an exception leaves path as it was.
    std::u16string joined = path;
    AppendPathComponentUTF8(joined, name);
    if (!IsFolder(joined) && !(create && platform::MakeFolder(joined))) return false;
    path = std::move(joined);
    return true;
  } catch (...) {
    return false;
  }
}

void GetParentFolder(const std::u16string& path, std::u16string& folder) {
  if (path.empty()) return;
  if (IsFolder(path)) {
    folder = path;
    return;
  }
  size_t slash = path.find_last_of(kSeparator);
  if (slash == std::u16string::npos) return;
  // Keeps the slash, so "/b" gives "/" and not the empty text.
  folder = path.substr(0, slash + 1);
}

void GetFileNamePart(const std::u16string& path, std::u16string& name) {
  if (!path.empty() && IsFolder(path)) {
    name.clear();
    return;
  }
  size_t slash = path.find_last_of(kSeparator);
  name = slash == std::u16string::npos ? path : path.substr(slash + 1);
}

void GetFileBaseName(const std::u16string& path, std::u16string& name) {
  std::u16string part;
  GetFileNamePart(path, part);
  // Only the last dot counts: "a.tar.gz" gives "a.tar", and ".x" gives the empty text.
  size_t dot = part.find_last_of(u'.');
  if (dot != std::u16string::npos) part.resize(dot);
  name = std::move(part);
}

bool HasExtension(const std::u16string& path, const char* extension) {
  if (extension == nullptr) return false;
  size_t dot = path.find_last_of(u'.');
  if (dot == std::u16string::npos) return false;
  size_t i = dot + 1;
  for (const char* e = extension;; ++e, ++i) {
    // Both texts must end together: ".icc" against "IC" has a unit left over and fails.
    if (*e == 0) return i == path.size();
    if (i == path.size()) return false;
    char16_t u = path[i];
    if (u >= u'a' && u <= u'z') u = char16_t(u - 32);
    if (u != char16_t(uint8_t(*e))) return false;
  }
}
