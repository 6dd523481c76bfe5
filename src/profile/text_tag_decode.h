#pragma once
// Decoding of the ICC text tag types ('desc', 'mluc', 'text') from tag bytes in memory.
//
// These functions only take the bytes apart; text_tags.h turns the result into a QORString.
// Every read stays inside the `size` bytes given.

#include <cstdint>
#include <vector>

// The textDescriptionType parts the string is made from.
struct DescTagText {
  enum Kind : uint8_t { kASCII, kUnicode, kMacScript };
  Kind kind = kASCII;
  const char* ascii = nullptr;    // NUL-terminated, inside the tag bytes
  std::vector<char16_t> unicode;  // kUnicode: NUL-terminated text, byte order mark removed
  int16_t scriptCode = 0;         // kMacScript
  char scriptText[68] = {};       // kMacScript: 67 bytes and a NUL
};

// The full form of a 'desc' tag (ASCII with Unicode or ScriptCode text). False when the tag
// must be read as ASCII alone: wrong sizes, reads past the data, empty or inconsistent texts.
bool DecodeDescFullForm(const uint8_t* data, uint32_t size, DescTagText& out);

// The ASCII text alone, starting at byte 12; 'bPro' unless it ends with a NUL inside the tag.
const char* DescASCIIText(const uint8_t* data, uint32_t size);

// One record of a multiLocalizedUnicodeType tag.
struct MlucEntry {
  uint16_t language;
  uint16_t country;
  std::vector<char16_t> text;  // NUL-terminated
};
// All records, in order; 'bPro' for any inconsistent count, size, length or offset.
// Upper bound on the text all records of one 'mluc' tag decode to; more is 'bPro'.
inline constexpr uint64_t kMaxMlucTextBytes = 16u << 20;

std::vector<MlucEntry> DecodeMluc(const uint8_t* data, uint32_t size);
