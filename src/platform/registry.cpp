#include "platform/registry.h"

#include <cstdlib>
#include <fstream>

namespace platform {
namespace {

std::vector<std::string> ConfigFolders() {
  std::vector<std::string> out;
  const char* dirs = std::getenv("XDG_CONFIG_DIRS");
  std::string all = (dirs != nullptr && dirs[0] != 0) ? dirs : "/etc/xdg";
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    std::string one = all.substr(start, end - start);
    if (!one.empty() && one[0] == '/') out.push_back(one);
    start = end + 1;
  }
  return out;
}

bool SameKey(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// False for a line that is no well-formed value (it is skipped).
bool ParseValue(const std::string& line, RegistryValue* value) {
  const size_t equals = line.find('=');
  if (equals == std::string::npos) return false;
  const size_t colon = line.find(':', equals + 1);
  if (colon == std::string::npos) return false;
  const std::string type = line.substr(equals + 1, colon - equals - 1);
  const std::string data = line.substr(colon + 1);
  value->name = line.substr(0, equals);
  value->data.clear();
  if (type == "sz") {
    value->type = RegistryType::kString;
    value->data = data;
    return true;
  }
  if (type == "dword") {
    char* end = nullptr;
    const unsigned long long v = std::strtoull(data.c_str(), &end, 0);
    if (data.empty() || *end != 0 || v > 0xFFFFFFFFull) return false;
    value->type = RegistryType::kDword;
    for (int i = 0; i < 4; ++i) value->data.push_back(char((v >> (8 * i)) & 0xFF));
    return true;
  }
  if (type == "hex") {
    if (data.size() % 2 != 0) return false;
    value->type = RegistryType::kBinary;
    for (size_t i = 0; i < data.size(); i += 2) {
      const int hi = HexDigit(data[i]), lo = HexDigit(data[i + 1]);
      if (hi < 0 || lo < 0) return false;
      value->data.push_back(char(hi * 16 + lo));
    }
    return true;
  }
  return false;
}

}  // namespace

bool ReadMachineKey(const std::string& key, std::vector<RegistryValue>* values) {
  values->clear();
  for (const std::string& folder : ConfigFolders()) {
    std::ifstream in(folder + "/Tolvo/registry");
    if (!in) continue;
    bool found = false, inside = false;
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == '#' || line[0] == ';') continue;
      if (line.front() == '[' && line.back() == ']') {
        inside = SameKey(line.substr(1, line.size() - 2), key);
        found = found || inside;
        continue;
      }
      RegistryValue value;
      if (inside && ParseValue(line, &value)) values->push_back(std::move(value));
    }
    return found;
  }
  return false;
}

}  // namespace platform
