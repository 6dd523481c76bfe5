/*
 * Turns a text into a stream of codes in which one source character may become several. Next
 * drains pending_ first, then takes a unit from wide_ or, when that is null, a byte mapped through
 * table_. The first replacement character is returned at once and the rest wait in pending_.
 */
#include "runtime/string_reader.h"

#include <cstdio>

#include "runtime/string_tables.h"

TransliteratingReader::TransliteratingReader(const char16_t* text, bool escapes) noexcept
    : wide_(text != nullptr ? text : u""), bytes_(nullptr), table_(nullptr), escapes_(escapes) {}

TransliteratingReader::TransliteratingReader(const char* text, uint32_t encoding, bool escapes) noexcept
    : wide_(nullptr),
      bytes_(reinterpret_cast<const uint8_t*>(text != nullptr ? text : "")),
      table_(StringTableFor(encoding)),
      escapes_(escapes) {}

uint16_t TransliteratingReader::Next() noexcept {
  if (pending_ != nullptr) {
    if (*pending_ != 0) return uint8_t(*pending_++);
    pending_ = nullptr;
  }
  uint16_t code;
  if (wide_ != nullptr) {
    code = *wide_;
    // The pointer stays on the terminator, so later calls end here too.
    if (code == 0) return 0;
    ++wide_;
  } else {
    if (*bytes_ == 0) return 0;
    code = table_[*bytes_++];
  }
  if (code >= 32 && code <= 126) return code;
  if (const char* replacement = TransliterationFor(code)) {
    pending_ = replacement + 1;
    return uint8_t(replacement[0]);
  }
  if (!escapes_) return code;
  // The byte 0x80 of Windows-1252 comes out as "[80]"; U+4E2D gives "[4E2D]", which with its
  // terminator fills the 7 bytes of escape_.
  std::snprintf(escape_, sizeof escape_, code < 256 ? "[%02X]" : "[%X]", unsigned(code));
  pending_ = escape_ + 1;
  return uint8_t(escape_[0]);
}
