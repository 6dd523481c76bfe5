#pragma once
// Helpers of the LUT tests: parse a text with one parser family and read back the profiles
// made from it.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../runtime/host_engine.h"
#include "profile/qor_profile.h"
#include "raised_code.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_string.h"
#include "synthesis/lut_parser.h"

// An engine over the test host's counting allocator; it checks that nothing is left behind.
using LUTEngine = HostEngine;

// A new parser of the format that parsed the text, or the code the parse raised.
struct ParseResult {
  std::unique_ptr<QORLUTParser> parser;
  uint32_t code = 0;
};

inline ParseResult ParseLUT(QORGlobals* engine, uint32_t format, const std::string& text, uint32_t lpo = 0,
                            uint32_t lto = 0) {
  ParseResult result;
  result.parser = MakeLUTParserOfFormat(engine, format);
  result.code = CodeOf([&] {
    result.parser->Parse(reinterpret_cast<const uint8_t*>(text.data()), text.size(), lpo, lto);
  });
  return result;
}

template <class T>
T& As(const ParseResult& r) {
  return static_cast<T&>(*r.parser);
}

// Node (i, j, k) of a 3D main table, component c.
inline uint16_t Node(const QORLUTParser& p, uint32_t i, uint32_t j, uint32_t k, uint32_t c) {
  return p.table[3 * ((uint64_t(i) * p.size + j) * p.size + k) + c];
}

inline uint16_t BE16At(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t BE32At(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The whole profile as bytes.
inline std::vector<uint8_t> ProfileBytes(QORProfile* profile) {
  std::vector<uint8_t> bytes(profile->Size());
  profile->ReadData(0, profile->Size(), bytes.data());
  return bytes;
}

// The tag's data, empty when absent.
inline std::vector<uint8_t> TagBytes(const std::vector<uint8_t>& profile, uint32_t signature) {
  const uint32_t count = BE32At(&profile[128]);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = &profile[132 + 12 * i];
    if (BE32At(e) == signature) {
      const uint32_t offset = BE32At(e + 4), size = BE32At(e + 8);
      return std::vector<uint8_t>(profile.begin() + offset, profile.begin() + offset + size);
    }
  }
  return {};
}

// A string object of the engine (one reference, released at the end of the scope).
inline QORRef<QORString> MakeText(QORGlobals* engine, const char16_t* text) {
  return QORRef<QORString>(QORString::Make(engine, nullptr, text));
}
