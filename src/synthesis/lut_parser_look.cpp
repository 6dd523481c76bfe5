/*
 * Reads a look text in two passes: expat callbacks first gather hexadecimal digits into a 1D or a
 * 3D buffer, then Parse decodes the chosen buffer into the 16-bit table. Element names set bits in
 * `flags`, and those bits decide which buffer a piece of text reaches, so a size has to come
 * before its data. The size fixes the room of its buffer, and the digits must later fill that room
 * exactly. A failure inside a callback is stored in `refusal` and raised by Parse after expat has
 * returned.
 */
#include "synthesis/lut_parser_look.h"

#include <expat.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "synthesis/lut_scaling.h"

namespace {

// The -1 is what AppendDigits filters on, so DecodeValue is handed digits that have a value from 0
// to 15.
int HexValue(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Eight digits: the float's bytes in memory order, lowest first ("0000803F" is 1.0).
float DecodeValue(const char* d) noexcept {
  // The first digit ends up highest: "0000803F" gathers as 0x0000803F, and the byte swap makes it
  // 0x3F800000, the bits of 1.0.
  uint32_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 4 | static_cast<uint32_t>(HexValue(d[i]));
  return std::bit_cast<float>(__builtin_bswap32(v));
}

// Frees the parser on every way out of Parse, the throwing ones included.
struct ExpatParser {
  XML_Parser parser;
  ~ExpatParser() {
    if (parser != nullptr) XML_ParserFree(parser);
  }
};

}  // namespace

QORLUTParserLook::~QORLUTParserLook() {
  FreeEngineBlock(digits3D.digits);
  FreeEngineBlock(digits1D.digits);
}

void QORLUTParserLook::Parse(const uint8_t* text, uint64_t length, uint32_t lpo, uint32_t lto) {
  // expat takes an int length.
  RequireText(length <= 0x7FFFFFFFull);
  ExpatParser xml{XML_ParserCreate(nullptr)};
  if (xml.parser == nullptr) ThrowQORError(QOR_ERR_MEMF);
  // The handlers reach this object through the user data, and ReadSize needs `xmlParser` and
  // `textLength`, so all three are set before XML_Parse runs.
  XML_SetUserData(xml.parser, this);
  xmlParser = xml.parser;
  textLength = length;
  XML_SetElementHandler(xml.parser, &LookStartElement, &LookEndElement);
  XML_SetCharacterDataHandler(xml.parser, &LookCharacterData);
  const XML_Status status =
      XML_Parse(xml.parser, reinterpret_cast<const char*>(text), static_cast<int>(length), XML_TRUE);
  xmlParser = nullptr;
  // Tested before the status, because a stopped parse also reports an error and the stored code
  // would be lost to the general one.
  if (refusal != 0) ThrowQORError(refusal);
  RequireText(status == XML_STATUS_OK);

  // One triple takes 3 values of 8 digits. A single complete 1D triple is enough to choose the 1D
  // table, even if a 3D one was read too.
  const uint64_t entries1D = digits1D.count / 24;
  // The sizes come from the size elements; the digits must fill exactly that table.
  if (entries1D >= 1) {
    dimensions = 1;
    size = digits1D.size;
  } else {
    dimensions = 3;
    size = digits3D.size;
    RequireText(size != 0);
  }
  const DigitBuffer& used = dimensions == 1 ? digits1D : digits3D;
  // Too many digits were already refused while appending, so this catches too few. A cube of size
  // 2 needs 2 × 2 × 2 × 3 × 8 = 192.
  RequireText(used.count == used.room);
  AllocateTables();
  FillIdentityRamp();
  if (dimensions == 1) {
    Read1DData(lto);
  } else {
    Read3DData(lpo, lto);
  }
}

template <class Place>
void QORLUTParserLook::DecodeTable(const DigitBuffer& buffer, Place&& place) {
  const uint32_t count = TableValueCount();
  RequireText(uint64_t(count) * kDigitsPerValue <= buffer.count);
  // Starting from 0 and 1 leaves tables within 0..1 unstretched and keeps the range at least 1, so
  // the division is defined. Values from -0.5 to 1.5 give range 2, and 0.5 becomes 32768.
  double lo = 0.0, hi = 1.0;
  for (uint32_t i = 0; i < count; ++i) {
    const float v = DecodeValue(buffer.digits + uint64_t(i) * kDigitsPerValue);
    RequireText(std::isfinite(v));
    lo = std::min(lo, double(v));
    hi = std::max(hi, double(v));
  }
  const double range = hi - lo;
  RequireText(std::isfinite(range));
  dataMinimum = lo;
  dataMaximum = hi;
  // The values are decoded a second time here because scaling needs the extremes of the whole
  // table.
  const uint32_t nodes = count / 3;
  for (uint32_t t = 0; t < nodes; ++t) {
    uint16_t* out = table + 3 * place(uint64_t(t));
    for (uint32_t k = 0; k < 3; ++k) {
      out[k] = ScaleFromRange(DecodeValue(buffer.digits + (uint64_t(t) * 3 + k) * kDigitsPerValue), lo, range);
    }
  }
}

void QORLUTParserLook::Read1DData(uint32_t lto) {
  RequireText(lto == 100);
  DecodeTable(digits1D, [](uint64_t t) { return t; });
}

void QORLUTParserLook::Read3DData(uint32_t lpo, uint32_t lto) {
  RequireText(lto == 100 && lpo == 100);
  const uint64_t s = size;
  // Reverses the order of the axes: the index that runs fastest in the text becomes the slowest in
  // the table. With s = 2, triple 1 goes to node 4, triple 2 stays at 2 and triple 4 goes to node
  // 1.
  DecodeTable(digits3D, [s](uint64_t t) { return (t % s) * s * s + ((t / s) % s) * s + t / (s * s); });
}

void QORLUTParserLook::StartElement(const char* name) {
  if (std::strcmp(name, "LUT") == 0) {
    RequireText((flags & kInsideLUT) == 0);
    flags |= kInsideLUT;
  } else if (std::strcmp(name, "LUT1D") == 0) {
    RequireText((flags & kInsideLUT1D) == 0);
    flags |= kInsideLUT1D;
  } else if (std::strcmp(name, "size") == 0) {
    // LUT wins when both elements are open. Outside both, the element sets no bit and its text is
    // ignored.
    if (flags & kInsideLUT) flags |= kLUTSize;
    else if (flags & kInsideLUT1D) flags |= kLUT1DSize;
  } else if (std::strcmp(name, "data") == 0) {
    if (flags & kInsideLUT) flags |= kLUTData;
    else if (flags & kInsideLUT1D) flags |= kLUT1DData;
  }
}

void QORLUTParserLook::EndElement(const char* name) {
  if (std::strcmp(name, "LUT") == 0) {
    flags &= ~kInsideLUT;
  } else if (std::strcmp(name, "LUT1D") == 0) {
    flags &= ~kInsideLUT1D;
  } else if (std::strcmp(name, "size") == 0) {
    // ReadSize has usually cleared the bit already; clearing it again changes nothing.
    flags &= (flags & kLUTSize) ? ~kLUTSize : ~kLUT1DSize;
  } else if (std::strcmp(name, "data") == 0) {
    flags &= (flags & kLUTData) ? ~kLUTData : ~kLUT1DData;
  }
}

void QORLUTParserLook::CharacterData(const char* characters, int length) {
  if (flags & kLUTSize) {
    ReadSize(digits3D, characters, length, true);
  } else if (flags & kLUT1DSize) {
    ReadSize(digits1D, characters, length, false);
  } else if (flags & kLUTData) {
    AppendDigits(digits3D, characters, length);
  } else if (flags & kLUT1DData) {
    AppendDigits(digits1D, characters, length);
  }
}

void QORLUTParserLook::ReadSize(DigitBuffer& buffer, const char* characters, int length, bool cube) {
  int i = 0;
  while (i < length && !(characters[i] >= '0' && characters[i] <= '9')) ++i;
  // expat may deliver a line break before the number as its own piece. The size bit stays set, so
  // the next piece is tried.
  if (i == length) return;
  uint32_t n = 0;
  for (; i < length && characters[i] >= '0' && characters[i] <= '9'; ++i) {
    n = n * 10 + static_cast<uint32_t>(characters[i] - '0');
    // Checked per digit so that n cannot wrap: the largest value formed before a refusal is
    // 655359.
    RequireText(n <= 0xFFFFu);
  }
  if (cube) {
    // n & (n - 1) is zero for powers of two: 32 & 31 is 0, while 33 & 32 is 32 and is refused.
    RequireText(n >= 2 && n <= kMax3DSize && (n & (n - 1)) == 0);
  } else {
    RequireText(n >= 2 && n <= kMax1DSize);
  }
  // One size per table: a second one would change the room of digits already kept.
  RequireText(buffer.digits == nullptr);
  const uint64_t values = (cube ? uint64_t(n) * n * n : n) * 3;
  buffer.room = values * kDigitsPerValue;
  // Every digit is a byte of the text still to come.
  const int64_t at = xmlParser != nullptr ? XML_GetCurrentByteIndex(static_cast<XML_Parser>(xmlParser)) : 0;
  // Checked before allocating, so a short text that declares size 64 is refused instead of
  // claiming 6291456 bytes. The inner minimum keeps the subtraction from going below zero.
  RequireText(at >= 0 && buffer.room <= textLength - std::min<uint64_t>(textLength, uint64_t(at)));
  buffer.digits = static_cast<char*>(engine->Allocate(buffer.room));
  buffer.size = n;
  // Later text in the same size element is then no longer read as another size.
  flags &= cube ? ~kLUTSize : ~kLUT1DSize;
}

void QORLUTParserLook::AppendDigits(DigitBuffer& buffer, const char* characters, int length) {
  for (int i = 0; i < length; ++i) {
    // Line breaks and other separators are dropped. The count carries over between calls, so a
    // value may be split across two pieces.
    if (HexValue(characters[i]) < 0) continue;
    // Digits before the size, or beyond the room it gave, are refused.
    RequireText(buffer.count < buffer.room);
    buffer.digits[buffer.count++] = characters[i];
  }
}

namespace {

// expat is C: nothing may be thrown through it. A refusal stops the parser and is raised
// once XML_Parse has returned.
template <class Work>
void Guarded(void* user, Work&& work) noexcept {
  auto* look = static_cast<QORLUTParserLook*>(user);
  // expat can still deliver some callbacks after being stopped; skipping them keeps the first
  // refusal.
  if (look->refusal != 0) return;
  try {
    work(*look);
  } catch (const QORException& e) {
    look->refusal = e.Code();
  } catch (...) {
    look->refusal = QOR_ERR_GEN;
  }
  if (look->refusal != 0 && look->xmlParser != nullptr) XML_StopParser(static_cast<XML_Parser>(look->xmlParser), XML_FALSE);
}

}  // namespace

void LookStartElement(void* user, const char* name, const char**) {
  Guarded(user, [&](QORLUTParserLook& look) { look.StartElement(name); });
}

void LookEndElement(void* user, const char* name) {
  Guarded(user, [&](QORLUTParserLook& look) { look.EndElement(name); });
}

void LookCharacterData(void* user, const char* characters, int length) {
  Guarded(user, [&](QORLUTParserLook& look) { look.CharacterData(characters, length); });
}
