/*
 * Builds text tags and writes them to a stream in big-endian ICC form. Constructors gather the
 * texts and their counts, Size adds the lengths in 64 bits and rejects totals past 32 bits, and
 * Write emits the same layout. Size and Write must therefore change together. CTextTag and
 * CDescriptionTag borrow their texts, which must live until writing is done, while the 'mluc' tags
 * hold a UTF-16 copy.
 */
#include "profile/text_tag_writers.h"

#include <cstdio>
#include <cstring>

#include "runtime/bounded_string.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_stream.h"
#include "runtime/qor_string.h"

namespace {

constexpr uint16_t kEnglish = 0x656E;  // 'en'
constexpr uint16_t kUS = 0x5553;       // 'US'

// The caller picks the error, since the same overflow is reported under different codes.
uint32_t Checked32(uint64_t v, uint32_t code) {
  if (v > 0xFFFFFFFFu) ThrowQORError(code);
  return static_cast<uint32_t>(v);
}

}  // namespace

// --- CTextTag ---

uint32_t CTextTag::Size() {
  // The 9 fixed bytes are the 8-byte type head and the closing NUL. A null text counts as empty,
  // as in Write.
  const uint64_t first = text ? std::strlen(text) : 0;
  const uint64_t second = secondText ? std::strlen(secondText) : 0;
  if (first >= 0xFFFFFFFFull - 9) ThrowQORError(QOR_ERR_BPRO);
  return Checked32(9 + first + second, QOR_ERR_BPRO);
}

void CTextTag::Write(QORStream& stream) {
  WriteTypeHead(stream, FourCC("text"));
  if (text) stream.Write(std::strlen(text), text);
  if (secondText) stream.Write(std::strlen(secondText), secondText);
  stream.WriteU8(0);
}

CCopyrightTag::CCopyrightTag(const char* copyright) : CTextTag(FourCC("cprt")) {
  BoundedStrCpy(buffer_, sizeof buffer_, copyright);  // longer texts are cut to 255
  // The text points into this object, so it lives only as long as the tag.
  text = buffer_;
}

// --- CDescriptionTag ---

CDescriptionTag::CDescriptionTag(QORString* string, const char* text) : CProfileTag(FourCC("desc")) {
  if (string == nullptr) {
    SetASCII(text);
    return;
  }
  if (!string->HasASCII()) ThrowQORError(QOR_ERR_BDES);
  SetASCII(string->ASCII());
  const char16_t* unicode = string->Unicode();
  if (unicode == nullptr || unicode[0] == 0) return;
  // Dropped when it only repeats the ASCII text.
  bool repeats = true;
  // A shorter Unicode text ends the comparison at its NUL, which differs from the nonzero ASCII
  // byte. Bytes of 128 or more never count as repeated, because their meaning depends on a code
  // page.
  for (uint32_t i = 0; i + 1 < asciiCount_ && repeats; ++i) {
    const uint8_t byte = static_cast<uint8_t>(ascii_[i]);
    repeats = byte < 128 && unicode[i] == char16_t(byte);
  }
  if (repeats) return;
  uint64_t length = 0;
  while (unicode[length] != 0) ++length;
  unicode_ = unicode;
  // The count includes the terminator, which is written too.
  unicodeCount_ = Checked32(length + 1, QOR_ERR_BPRO);
}

void CDescriptionTag::SetASCII(const char* text) {
  if (text == nullptr || text[0] == 0) ThrowQORError(QOR_ERR_BDES);
  const uint64_t length = std::strlen(text);
  ascii_ = text;
  asciiCount_ = Checked32(length + 1, QOR_ERR_BDES);
}

// The prefix is borrowed like the texts. Null removes it.
void CDescriptionTag::SetPrefix(const char* prefix) {
  prefix_ = prefix;
  prefixLength_ = prefix ? Checked32(std::strlen(prefix), QOR_ERR_BPRO) : 0;
}

uint32_t CDescriptionTag::Size() {
  uint64_t size = 90ull + asciiCount_ + 2ull * unicodeCount_;
  // A prefix character takes one byte in the ASCII text and two more in the Unicode text. A
  // 9-character prefix on a 7-character name gives 90 + 8 + 9 = 107 without Unicode, or 90 + 8 +
  // 16 + 27 = 141 with an equally long Unicode text.
  size += uint64_t(prefixLength_) * (unicode_ ? 3 : 1);
  if (uint64_t(asciiCount_) + prefixLength_ > 0xFFFFFFFFull ||
      uint64_t(unicodeCount_) + prefixLength_ > 0xFFFFFFFFull)
    ThrowQORError(QOR_ERR_BPRO);
  return Checked32(size, QOR_ERR_BPRO);
}

void CDescriptionTag::Write(QORStream& stream) {
  WriteTypeHead(stream, FourCC("desc"));
  // This sum is 32-bit here; Size is where an overflow is caught, so it should be called first.
  stream.WriteU32(asciiCount_ + prefixLength_);
  if (prefixLength_) stream.Write(prefixLength_, prefix_);
  stream.Write(asciiCount_, ascii_);  // with its NUL
  stream.WriteU32(0);                 // Unicode language code
  if (unicode_) {
    stream.WriteU32(unicodeCount_ + prefixLength_);
    // The cast to unsigned keeps byte 0xE9 as 0x00E9 instead of 0xFFE9.
    for (uint32_t i = 0; i < prefixLength_; ++i) stream.WriteU16(static_cast<uint8_t>(prefix_[i]));
    for (uint32_t i = 0; i < unicodeCount_; ++i) stream.WriteU16(static_cast<uint16_t>(unicode_[i]));
  } else {
    stream.WriteU32(0);
  }
  stream.WriteZeros(70);  // ScriptCode code, count and 67 bytes
}

// --- CMLUCTag ---

CMLUCTag::CMLUCTag(QORGlobals* allocator, uint32_t signature)
    : CProfileTag(signature), allocator_(allocator) {}

CMLUCTag::~CMLUCTag() {
  // The allocator must outlive the tag.
  if (owned_) allocator_->Free(owned_);
}

void CMLUCTag::SetUnits(const char16_t* units, uint64_t count, uint16_t language, uint16_t country) {
  // Below 2^31 units, the byte length still fits the record's 32-bit field.
  if (count >= 0x80000000ull) ThrowQORError(QOR_ERR_PARM);
  char16_t* copy = static_cast<char16_t*>(allocator_->Allocate(count * 2));
  // The copy is made before the old block is freed, so units may point into the current text.
  if (count) std::memcpy(copy, units, count * 2);
  if (owned_) allocator_->Free(owned_);
  owned_ = copy;
  text_ = copy;
  count_ = static_cast<uint32_t>(count);
  language_ = language;
  country_ = country;
}

void CMLUCTag::SetFromBytes(const char* text, bool withTerminator) {
  const uint64_t length = (text ? std::strlen(text) : 0) + (withTerminator ? 1 : 0);
  if (length >= 0x80000000ull) ThrowQORError(QOR_ERR_PARM);
  char16_t* copy = static_cast<char16_t*>(allocator_->Allocate(length * 2));
  // With a terminator, the last pass reads the text's own NUL. A null text gives a single zero
  // unit, or none without a terminator.
  for (uint64_t i = 0; i < length; ++i) copy[i] = text ? static_cast<unsigned char>(text[i]) : 0;
  if (owned_) allocator_->Free(owned_);
  owned_ = copy;
  text_ = copy;
  count_ = static_cast<uint32_t>(length);
  language_ = kEnglish;
  country_ = kUS;
}

// 28 bytes are the 16-byte header and one 12-byte record.
uint32_t CMLUCTag::Size() { return Checked32(28ull + 2ull * count_, QOR_ERR_BPRO); }

void CMLUCTag::Write(QORStream& stream) {
  WriteTypeHead(stream, FourCC("mluc"));
  stream.WriteU32(1);   // records
  stream.WriteU32(12);  // record size
  stream.WriteU16(language_);
  stream.WriteU16(country_);
  stream.WriteU32(Checked32(2ull * count_, QOR_ERR_BPRO));
  // The text starts right after the single record, at the offset Size counts from.
  stream.WriteU32(28);
  for (uint32_t i = 0; i < count_; ++i) stream.WriteU16(static_cast<uint16_t>(text_[i]));
}

CDescriptionMLUCTag::CDescriptionMLUCTag(QORGlobals* allocator, const char* text)
    : CMLUCTag(allocator, FourCC("desc")) {
  // The terminator is left out here, whereas the string constructor includes it.
  SetFromBytes(text, false);
}

CDescriptionMLUCTag::CDescriptionMLUCTag(QORGlobals* allocator, QORString* string)
    : CMLUCTag(allocator, FourCC("desc")) {
  if (string == nullptr) ThrowQORError(QOR_ERR_PARM);
  // Any non-null Unicode text wins over ASCII, even an empty one, which is stored as a lone
  // terminator.
  if (const char16_t* unicode = string->Unicode()) {
    uint64_t length = 0;
    while (unicode[length] != 0) ++length;
    const QOROptions& options = allocator->Options();
    SetUnits(unicode, length + 1, options.lang, options.ctry);
  } else if (string->HasASCII()) {
    SetFromBytes(string->ASCII(), true);
  } else {
    ThrowQORError(QOR_ERR_PARM);
  }
}

CCopyrightMLUCTag::CCopyrightMLUCTag(QORGlobals* allocator, uint16_t year)
    : CMLUCTag(allocator, FourCC("cprt")) {
  char text[64];
  // The longest result, with a five-digit year, is 42 characters and fits the buffer. Years below
  // 1000 are padded with spaces.
  std::snprintf(text, sizeof text, "Copyright %4d Tolvo Systems Incorporated", int(year));
  SetFromBytes(text, false);
}

CCopyrightMLUCTag::CCopyrightMLUCTag(QORGlobals* allocator, const char* text)
    : CMLUCTag(allocator, FourCC("cprt")) {
  SetFromBytes(text, false);
}
