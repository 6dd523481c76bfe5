/*
 * Converts text between UTF-16 and UTF-8 or one of two 8-bit code pages. Both directions first
 * look for a 256-entry table; with one, each character is a table look-up or search, and without
 * one, only UTF-8 is accepted. Output goes through a small sink that stores and counts, or just
 * counts when the capacity is 0, so measuring and converting run the same code and agree on the
 * length. Failure is reported as 0, which is also the result for a count of 0.
 */
#include "platform/code_pages.h"

#include <atomic>

namespace platform {

namespace {

// Neither conversion consults this value: they need an explicit code page and treat 0 as unknown.
// Relaxed order is enough because no other data is published through it.
std::atomic<uint32_t> gANSICodePage{kCodePageUTF8};

// Latin-1 fills 0x00-0x7F and 0xA0-0xFF; only 0x80-0x9F differ.
constexpr uint16_t k1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr uint16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

// Full 256-entry tables built at compile time, so a look-up needs no range test and no
// initialisation at run time. Byte 0x80 gives 0x20AC in w1252 and 0x00C4 in macRoman.
struct Tables {
  uint16_t w1252[256];
  uint16_t macRoman[256];
  constexpr Tables() : w1252(), macRoman() {
    for (int i = 0; i < 256; ++i) {
      w1252[i] = (i >= 0x80 && i < 0xA0) ? k1252High[i - 0x80] : uint16_t(i);
      macRoman[i] = i < 0x80 ? uint16_t(i) : kMacRomanHigh[i - 0x80];
    }
  }
};

constexpr Tables kTables;

const uint16_t* TableFor(uint32_t codePage) {
  if (codePage == kCodePageWindows1252) return kTables.w1252;
  if (codePage == kCodePageMacRoman) return kTables.macRoman;
  return nullptr;
}

// Appends one unit; false when the output is full (capacity 0 only counts).
struct WideSink {
  char16_t* out;
  int32_t capacity;
  int32_t n = 0;
  bool Put(char16_t u) {
    if (capacity != 0) {
      if (n >= capacity) return false;
      out[n] = u;
    }
    // Reached only when counting, since a real capacity stops n earlier; it keeps the count from
    // overflowing.
    if (n == INT32_MAX) return false;
    ++n;
    return true;
  }
};

struct ByteSink {
  char* out;
  int32_t capacity;
  int32_t n = 0;
  bool Put(uint8_t b) {
    if (capacity != 0) {
      if (n >= capacity) return false;
      out[n] = char(b);
    }
    if (n == INT32_MAX) return false;
    ++n;
    return true;
  }
};

// Decodes one UTF-8 sequence at s[i..end); returns the code point or -1 when invalid
// (i then advances past the maximal invalid prefix).
int32_t DecodeUTF8(const uint8_t* s, int64_t end, int64_t& i) {
  // The caller must ensure i < end, as the lead byte is read unchecked. E2 82 AC goes 0x2, 0x82,
  // 0x20AC, taking six more bits from each continuation byte.
  uint8_t b = s[i++];
  if (b < 0x80) return b;
  int need;
  uint32_t cp;
  // Only the byte after the lead can have a narrower range. E0 and F0 raise the low bound to
  // refuse overlong forms, and F4 lowers the high bound to stop at U+10FFFF.
  uint8_t lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    cp = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;  // no encoded surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    cp = b & 0x07;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return -1;
  }
  for (int k = 0; k < need; ++k) {
    if (i >= end) return -1;
    uint8_t c = s[i];
    // The offending byte is not consumed, so it is decoded next as a lead: E2 41 yields one error
    // and then 'A'.
    if (c < lo || c > hi) return -1;
    lo = 0x80;
    hi = 0xBF;
    cp = cp << 6 | (c & 0x3F);
    ++i;
  }
  return int32_t(cp);
}

}  // namespace

const uint16_t* CodePageTable(uint32_t codePage) noexcept { return TableFor(codePage); }

uint32_t SystemANSICodePage() noexcept { return gANSICodePage.load(std::memory_order_relaxed); }

void SetSystemANSICodePageForTesting(uint32_t codePage) noexcept {
  gANSICodePage.store(codePage == 0 ? kCodePageUTF8 : codePage, std::memory_order_relaxed);
}

bool IsCodePageInstalled(uint32_t codePage) noexcept {
  // UTF-8 is named separately because it is computed and has no table.
  return codePage == kCodePageUTF8 || TableFor(codePage) != nullptr;
}

int32_t MultiByteToWide(uint32_t codePage, uint32_t flags, const char* source, int32_t count, char16_t* destination,
                        int32_t capacity) noexcept {
  if (source == nullptr || capacity < 0 || (capacity > 0 && destination == nullptr)) return 0;
  const uint8_t* s = reinterpret_cast<const uint8_t*>(source);
  int64_t end = count;
  if (count < 0) {
    end = 0;
    while (s[end] != 0) ++end;
    ++end;  // the terminator is converted too
  }
  // Units are stored as they are produced, so a 0 return can leave a partial result in the
  // destination. No terminator is added beyond one converted from the source.
  WideSink sink{destination, capacity};
  const uint16_t* table = TableFor(codePage);
  if (table != nullptr) {
    for (int64_t i = 0; i < end; ++i)
      if (!sink.Put(char16_t(table[s[i]]))) return 0;
    return sink.n;
  }
  if (codePage != kCodePageUTF8) return 0;
  for (int64_t i = 0; i < end;) {
    int32_t cp = DecodeUTF8(s, end, i);
    if (cp < 0) {
      if (flags & kConvertRejectInvalid) return 0;
      cp = 0xFFFD;
    }
    if (cp >= 0x10000) {
      // Splits into a surrogate pair: U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D and
      // lower ten bits 0x200 give DE00.
      cp -= 0x10000;
      if (!sink.Put(char16_t(0xD800 + (cp >> 10))) || !sink.Put(char16_t(0xDC00 + (cp & 0x3FF)))) return 0;
    } else if (!sink.Put(char16_t(cp))) {
      return 0;
    }
  }
  return sink.n;
}

int32_t WideToMultiByte(uint32_t codePage, const char16_t* source, int32_t count, char* destination,
                        int32_t capacity) noexcept {
  if (source == nullptr || capacity < 0 || (capacity > 0 && destination == nullptr)) return 0;
  int64_t end = count;
  if (count < 0) {
    end = 0;
    while (source[end] != 0) ++end;
    ++end;
  }
  ByteSink sink{destination, capacity};
  const uint16_t* table = TableFor(codePage);
  if (table != nullptr) {
    for (int64_t i = 0; i < end; ++i) {
      char16_t u = source[i];
      int found = -1;
      // ASCII maps to itself in both tables, which spares the search below for common text.
      if (u < 0x80 && table[u] == u) {
        found = u;
      } else {
        // The reverse direction searches the table, and the lowest matching byte wins. U+20AC
        // finds 0x80 in Windows-1252 and 0xDB in Mac Roman. A surrogate pair is not joined here,
        // so it becomes two '?'.
        for (int b = 0; b < 256; ++b)
          if (table[b] == u) {
            found = b;
            break;
          }
      }
      if (!sink.Put(found < 0 ? uint8_t('?') : uint8_t(found))) return 0;
    }
    return sink.n;
  }
  if (codePage != kCodePageUTF8) return 0;
  for (int64_t i = 0; i < end; ++i) {
    uint32_t cp = source[i];
    // A high surrogate joins only with a low one inside the counted range; the i + 1 < end test
    // keeps the look-ahead from reading past it. D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
    // 0x1F600, and the extra ++i skips the second half.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < end && source[i + 1] >= 0xDC00 && source[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (source[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    // The && chains stop at the first byte that does not fit, so a sequence may be left cut short
    // in the destination before 0 is returned.
    bool ok;
    if (cp < 0x80) {
      ok = sink.Put(uint8_t(cp));
    } else if (cp < 0x800) {
      ok = sink.Put(uint8_t(0xC0 | cp >> 6)) && sink.Put(uint8_t(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      ok = sink.Put(uint8_t(0xE0 | cp >> 12)) && sink.Put(uint8_t(0x80 | (cp >> 6 & 0x3F))) &&
           sink.Put(uint8_t(0x80 | (cp & 0x3F)));
    } else {
      ok = sink.Put(uint8_t(0xF0 | cp >> 18)) && sink.Put(uint8_t(0x80 | (cp >> 12 & 0x3F))) &&
           sink.Put(uint8_t(0x80 | (cp >> 6 & 0x3F))) && sink.Put(uint8_t(0x80 | (cp & 0x3F)));
    }
    if (!ok) return 0;
  }
  return sink.n;
}

}  // namespace platform
