#pragma once
// The models behind every profile the engine carries in its read-only data. Each profile is
// assembled with the engine's own profile builder and tag writers, with a fixed date, so the
// bytes are reproducible; the generator writes them out as the engine's data, and the profile
// tests check that the committed data is still what these models make.

#include <cstdint>
#include <string>
#include <vector>

class QORGlobals;

struct BuiltinProfileModel {
  uint32_t code;           // four-character code, 0 for the profiles reached otherwise
  std::string symbol;      // name of the byte array in the generated source
  uint32_t expectedSize;   // the size the catalogue lists
  std::vector<uint8_t> bytes;
};

// Every embedded profile: the 25 coded ones in catalogue order, then the second Lab D50
// profile, sYCC 16-bit, the second e-sYCC 8-bit and the film printing-density profile.
std::vector<BuiltinProfileModel> BuildBuiltinProfileModels(QORGlobals* engine);
