/*
 * Looks up settings in a text registry that is read and parsed again on each query, so no state is
 * kept between calls. RegistryText picks the file, ForEachLine splits it into sections and value
 * lines, and the public functions pass it a visitor that filters by key and name. ParseValue turns
 * the matching text into typed bytes. A visitor ends the walk by returning true.
 */
#include "platform/registry.h"

#include <cstdlib>

#include "platform/file_system.h"

namespace platform {

namespace {

// A registry file larger than this is not read: it is a handful of settings.
constexpr uint64_t kMaxRegistryFile = 1 << 20;

// Folds ASCII letters only, independent of the locale; bytes of UTF-8 sequences pass unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool ReadFileText(const std::string& path, std::string* text) {
  const int fd = OpenFileForRead(FromSystemPath(path.c_str()));
  if (fd < 0) return false;
  FileStamp stamp;
  // The size is checked before it is used for the allocation below.
  bool ok = StatOpenFile(fd, &stamp) && stamp.size <= kMaxRegistryFile;
  if (ok) {
    text->assign(size_t(stamp.size), '\0');
    uint64_t done = 0;
    // A file that shrank after the size was taken gives kShort, which is accepted; the text is
    // then cut to the bytes received.
    ok = ReadFully(fd, text->data(), stamp.size, &done) != IOResult::kFailed;
    text->resize(size_t(done));
  }
  CloseFile(fd);
  return ok;
}

// The first file that can be read wins as a whole, even an empty one; files in later folders are
// not merged in. Without any file the text is empty, so lookups find nothing.
std::string RegistryText() {
  const char* dirs = std::getenv("XDG_CONFIG_DIRS");
  std::string all = dirs != nullptr && dirs[0] != '\0' ? dirs : "/etc/xdg";
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    const std::string folder = all.substr(start, end - start);
    start = end + 1;
    // Empty and relative entries are skipped.
    if (folder.empty() || folder[0] != '/') continue;
    std::string text;
    if (ReadFileText(folder + "/Tolvo/registry", &text)) return text;
  }
  return std::string();
}

// A quoted text from p (at the opening quote); false when it does not close.
bool ParseQuoted(const std::string& line, size_t& p, std::string* out) {
  out->clear();
  // On success p ends just past the closing quote, where the callers go on parsing.
  for (++p; p < line.size(); ++p) {
    char c = line[p];
    if (c == '"') {
      ++p;
      return true;
    }
    if (c == '\\' && p + 1 < line.size()) c = line[++p];
    out->push_back(c);
  }
  return false;
}

// Writes to out only once the whole text has been accepted, so a failed parse leaves it unchanged.
bool ParseValue(const std::string& text, RegistryValue* out) {
  if (text.size() >= 6 && SameName(text.substr(0, 6), "dword:")) {
    const std::string digits = text.substr(6);
    // Eight hex digits fill 32 bits exactly; fewer are accepted, more would shift bits out.
    if (digits.empty() || digits.size() > 8) return false;
    uint32_t v = 0;
    for (char c : digits) {
      const char l = Lower(c);
      if (l >= '0' && l <= '9')
        v = v << 4 | uint32_t(l - '0');
      else if (l >= 'a' && l <= 'f')
        v = v << 4 | uint32_t(l - 'a' + 10);
      else
        return false;
    }
    out->type = kRegistryDword;
    // Lowest byte first: "dword:1a2" is stored as a2 01 00 00.
    out->data = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return true;
  }
  if (!text.empty() && text[0] == '"') {
    size_t p = 0;
    std::string s;
    // Anything after the closing quote makes the value invalid.
    if (!ParseQuoted(text, p, &s) || p != text.size()) return false;
    out->type = kRegistryString;
    out->data.assign(s.begin(), s.end());
    // The terminating NUL is part of the data, so an empty string has one byte.
    out->data.push_back(0);
    return true;
  }
  return false;
}

// Dropping '\r' as well lets files with CRLF line ends parse the same way.
std::string Trimmed(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return s.substr(a, b - a);
}

// Calls visit(section, name, valueText) for every value line, and visit(section, "", "") for
// every section header.
template <class Visit>
void ForEachLine(const std::string& text, Visit&& visit) {
  std::string section;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trimmed(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      // Headers are reported on their own so that a section without values still makes its key
      // exist.
      if (visit(section, std::string(), std::string())) return;
      continue;
    }
    if (line[0] != '"') continue;
    size_t p = 0;
    std::string name;
    if (!ParseQuoted(line, p, &name)) continue;
    const std::string rest = Trimmed(line.substr(p));
    if (rest.empty() || rest[0] != '=') continue;
    if (visit(section, name, Trimmed(rest.substr(1)))) return;
  }
}

// The section is the key or a key below it.
bool IsKeyOrBelow(const std::string& section, const std::string& key) {
  // The backslash test stops at whole components: for key "A\B", section "A\B\C" matches but
  // "A\Bc" does not.
  return SameName(section, key) ||
         (section.size() > key.size() && section[key.size()] == '\\' && SameName(section.substr(0, key.size()), key));
}

}  // namespace

bool MachineKeyExists(const std::string& key) {
  bool found = false;
  ForEachLine(RegistryText(), [&](const std::string& section, const std::string&, const std::string&) {
    found = IsKeyOrBelow(section, key);
    return found;
  });
  return found;
}

bool QueryMachineValue(const std::string& key, const std::string& name, RegistryValue* out) {
  bool found = false;
  ForEachLine(RegistryText(), [&](const std::string& section, const std::string& n, const std::string& value) {
    // An empty n marks a section header, which holds no value.
    if (n.empty() || !SameName(section, key) || !SameName(n, name)) return false;
    found = ParseValue(value, out);
    // A matching line that does not parse returns false, so the walk goes on and a later line with
    // the same name can still answer.
    return found;
  });
  return found;
}

// Walks the whole text, so a key split over several sections is gathered completely. A key that
// exists only through a section below it returns true with an empty list.
bool EnumerateMachineValues(const std::string& key, std::vector<NamedRegistryValue>* out) {
  out->clear();
  const std::string text = RegistryText();
  bool exists = false;
  ForEachLine(text, [&](const std::string& section, const std::string& n, const std::string& value) {
    exists = exists || IsKeyOrBelow(section, key);
    NamedRegistryValue entry;
    // Unlike the existence test above, values must come from the key's own section. Repeated names
    // are all kept.
    if (!n.empty() && SameName(section, key) && ParseValue(value, &entry.value)) {
      entry.name = n;
      out->push_back(std::move(entry));
    }
    return false;
  });
  return exists;
}

}  // namespace platform
