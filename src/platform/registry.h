#pragma once
// The machine part of the registry, read from a text file: the first "Tolvo/registry" file in
// the folders of $XDG_CONFIG_DIRS (default /etc/xdg). The file uses the registry's own export
// form, one key per section:
//
//   [SOFTWARE\Tolvo\Color\Monitor]
//   "Primary Monitor"=dword:00000001
//   [SOFTWARE\Tolvo\Color\Monitor\Monitor1]
//   "Monitor Profile"="/usr/share/color/icc/display.icc"
//
// Key and value names compare without regard to ASCII case; strings take \\ and \" escapes.
// Lines that do not parse are ignored. Read only: nothing here writes the file. Tests point
// $XDG_CONFIG_DIRS at a folder of their own.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

constexpr uint32_t kRegistryString = 1;  // REG_SZ: UTF-8 bytes and a NUL
constexpr uint32_t kRegistryDword = 4;   // REG_DWORD: four bytes, little-endian

struct RegistryValue {
  uint32_t type = 0;
  std::vector<uint8_t> data;
};

// A key exists when the file has its section or a section below it.
bool MachineKeyExists(const std::string& key);
// False when the key or the value is missing.
bool QueryMachineValue(const std::string& key, const std::string& name, RegistryValue* out);

struct NamedRegistryValue {
  std::string name;
  RegistryValue value;
};
// The values of the key itself that parse, in file order; false when the key does not exist.
bool EnumerateMachineValues(const std::string& key, std::vector<NamedRegistryValue>* out);

}  // namespace platform
