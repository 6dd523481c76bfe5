#pragma once
// The colour system's device-model (WCS) entry points: opening a profile, turning a
// device-model profile into an ICC profile, reading a profile's bytes, closing it. Linux has
// no such converter, so by default every entry is null and callers report that no conversion
// exists; tests install a converter of their own.

#include <cstdint>

namespace platform {

using ColorProfileHandle = void*;

// PROFILE: type 1 (a file name) with the UTF-16 path and its size in bytes with the NUL.
struct ProfileLocation {
  uint32_t type;
  const void* data;
  uint32_t size;
};

constexpr uint32_t kProfileFileName = 1;
constexpr uint32_t kProfileRead = 1;
constexpr uint32_t kFileShareRead = 1;
constexpr uint32_t kOpenExisting = 3;
constexpr uint32_t kWcsIccOnly = 0x10000;

struct WcsFunctions {
  ColorProfileHandle (*openColorProfile)(const ProfileLocation* profile, uint32_t access, uint32_t share,
                                         uint32_t creation);
  bool (*closeColorProfile)(ColorProfileHandle profile);
  // With a null buffer only the size is stored, and the call reports failure.
  bool (*getColorProfileFromHandle)(ColorProfileHandle profile, uint8_t* buffer, uint32_t* size);
  ColorProfileHandle (*wcsCreateIccProfile)(ColorProfileHandle profile, uint32_t options);
};

// Never null; the entries are null where the system has none.
const WcsFunctions& ColorSystemWcsFunctions();
// Null restores the system's (empty) table.
void SetWcsFunctionsForTesting(const WcsFunctions* functions);

}  // namespace platform
