/*
 * Holds the lookup data for decoding 8-bit text and reducing it to ASCII. The two code pages are
 * copied from the platform's tables, adjusted and kept in a function-local static, and the
 * accessors return pointers into it, so callers share one copy and free nothing. The
 * transliterations sit in a constant array that is searched by bisection, which makes its order as
 * important as its content.
 */
#include "runtime/string_tables.h"

#include <algorithm>

#include "platform/code_pages.h"
#include "qor/fourcc.h"

namespace {

// Own copies, so that the changes made in the constructor do not reach the platform's tables.
struct Tables {
  uint16_t macRoman[256];
  uint16_t windows1252[256];
  Tables() {
    const uint16_t* mac = platform::CodePageTable(platform::kCodePageMacRoman);
    const uint16_t* win = platform::CodePageTable(platform::kCodePageWindows1252);
    for (int i = 0; i < 256; ++i) {
      macRoman[i] = mac[i];
      windows1252[i] = win[i];
    }
    // The forms before the euro sign.
    macRoman[0xDB] = 0x00A4;
    macRoman[0xBD] = 0x2126;
    // A control position in the 8-bit text; U+2318 has an entry below, so the byte ends up as "#".
    macRoman[0x11] = 0x2318;
    // These three bytes map to their own values. The transliterations have no entry for them, so a
    // reader with escapes on shows 0x8E as "[8E]".
    windows1252[0x80] = 0x0080;
    windows1252[0x8E] = 0x008E;
    windows1252[0x9E] = 0x009E;
  }
};

const Tables& GetTables() {
  // Built on the first call; the language makes threads that arrive meanwhile wait until the
  // construction is done.
  static const Tables tables;
  return tables;
}

struct Transliteration {
  uint16_t code;
  const char* text;
};

// Sorted by code for binary search.
constexpr Transliteration kTransliterations[] = {
    {0x00A0, " "},   {0x00A1, "!"},   {0x00A9, "(C)"}, {0x00AA, "a"},   {0x00AB, "<<"},  {0x00AC, "!"},
    {0x00AE, "(R)"}, {0x00B0, "dg"},  {0x00B1, "+-"},  {0x00B7, "."},   {0x00BA, "o"},   {0x00BB, ">>"},
    {0x00BF, "?"},   {0x00C0, "A"},   {0x00C1, "A"},   {0x00C2, "A"},   {0x00C3, "A"},   {0x00C4, "A"},
    {0x00C5, "A"},   {0x00C6, "AE"},  {0x00C7, "C"},   {0x00C8, "E"},   {0x00C9, "E"},   {0x00CA, "E"},
    {0x00CB, "E"},   {0x00CC, "I"},   {0x00CD, "I"},   {0x00CE, "I"},   {0x00CF, "I"},   {0x00D1, "N"},
    {0x00D2, "O"},   {0x00D3, "O"},   {0x00D4, "O"},   {0x00D5, "O"},   {0x00D6, "O"},   {0x00D8, "O"},
    {0x00D9, "U"},   {0x00DA, "U"},   {0x00DB, "U"},   {0x00DC, "U"},   {0x00DD, "Y"},   {0x00E0, "a"},
    {0x00E1, "a"},   {0x00E2, "a"},   {0x00E3, "a"},   {0x00E4, "a"},   {0x00E5, "a"},   {0x00E6, "ae"},
    {0x00E7, "c"},   {0x00E8, "e"},   {0x00E9, "e"},   {0x00EA, "e"},   {0x00EB, "e"},   {0x00EC, "i"},
    {0x00ED, "i"},   {0x00EE, "i"},   {0x00EF, "i"},   {0x00F1, "n"},   {0x00F2, "o"},   {0x00F3, "o"},
    {0x00F4, "o"},   {0x00F5, "o"},   {0x00F6, "o"},   {0x00F7, "/"},   {0x00F8, "o"},   {0x00F9, "u"},
    {0x00FA, "u"},   {0x00FB, "u"},   {0x00FC, "u"},   {0x00FD, "y"},   {0x00FF, "y"},   {0x0131, "i"},
    {0x0152, "OE"},  {0x0153, "oe"},  {0x0178, "Y"},   {0x2013, "-"},   {0x2014, "-"},   {0x2018, "'"},
    {0x2019, "'"},   {0x201A, ","},   {0x201C, "\""},  {0x201D, "\""},  {0x201E, ",,"},  {0x2022, "."},
    {0x2026, "..."}, {0x2039, "<"},   {0x203A, ">"},   {0x2044, "/"},   {0x2122, "TM"},  {0x2206, "d"},
    {0x2211, "S"},   {0x2260, "!="},  {0x2264, "<="},  {0x2265, ">="},  {0x2318, "#"},   {0xFB01, "fi"},
    {0xFB02, "fl"},
};

// Catches an entry lost or added by accident, so a deliberate change must update the 97 as well.
// The sort order is not checked here.
static_assert(sizeof kTransliterations / sizeof kTransliterations[0] == 97);

}  // namespace

const uint16_t* MacRomanStringTable() noexcept { return GetTables().macRoman; }
const uint16_t* Windows1252StringTable() noexcept { return GetTables().windows1252; }

const uint16_t* StringTableFor(uint32_t encoding) noexcept {
  return encoding == QOR_FOURCC('M', 'S', 'F', 'T') ? Windows1252StringTable() : MacRomanStringTable();
}

const char* TransliterationFor(uint16_t code) noexcept {
  const Transliteration* begin = kTransliterations;
  const Transliteration* end = begin + TransliterationCount();
  const Transliteration* at =
      std::lower_bound(begin, end, code, [](const Transliteration& t, uint16_t c) { return t.code < c; });
  // lower_bound finds the first entry not below the code, which need not be a match: 0x00A3 lands
  // on 0x00A9 and gives null. A code above 0xFB02 lands on end, which must be ruled out before
  // at->code is read.
  return at != end && at->code == code ? at->text : nullptr;
}

uint32_t TransliterationCount() noexcept { return sizeof kTransliterations / sizeof kTransliterations[0]; }
