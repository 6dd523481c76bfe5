#pragma once
// The profiles the engine carries in its read-only data (generated from the models in
// tools/gen_builtin_profiles): the 25 coded profiles of the catalogue in its order, then the
// four reached without a code.

#include <cstdint>

struct BuiltinProfileBytes {
  uint32_t code;  // 0 for the profiles without a code
  const uint8_t* bytes;
  uint32_t size;
};

inline constexpr uint32_t kBuiltinCodedProfileCount = 25;
inline constexpr uint32_t kBuiltinEmbeddedProfileCount = 29;

// Positions of the profiles without a code.
enum class BuiltinUncodedProfile : uint32_t {
  kLabD50Lut16 = 25,       // the second Lab D50 profile (lut16)
  kSYCC16 = 26,            // sYCC 16-bit
  kESYCC8Converter = 27,   // the e-sYCC 8-bit profile of the bit-depth converter
  kPrintingDensity = 28,   // the film printing-density profile
};

extern const BuiltinProfileBytes kBuiltinEmbeddedProfiles[kBuiltinEmbeddedProfileCount];
