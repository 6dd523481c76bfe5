#pragma once
// The machine registry: a typed key/value store read from a text file, the first existing
// "Tolvo/registry" under $XDG_CONFIG_DIRS (default /etc/xdg). Keys are bracketed lines; each
// value below a key is `name=type:data` with type sz (text), dword (decimal or 0x hex) or hex
// (bytes as hex pairs). Key names compare without regard to ASCII case.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class RegistryType : uint32_t { kString = 1, kBinary = 3, kDword = 4 };

struct RegistryValue {
  std::string name;
  RegistryType type = RegistryType::kString;
  std::string data;  // text without a terminator, the bytes, or the four little-endian bytes
};

// The values of a machine key in file order; false when the key does not exist.
bool ReadMachineKey(const std::string& key, std::vector<RegistryValue>* values);

}  // namespace platform
