#pragma once
// The engine's text value: immutable and reference-counted, with an optional 8-bit
// ASCII text and any number of UTF-16 texts tagged by language and country.

#include <cstdint>

#include "runtime/qor_pooled.h"

class QORGlobals;

// Two ASCII letters, the first in the high byte ('en' = 0x656E); 0 for none.
constexpr uint16_t QORLanguageCode(char a, char b) { return uint16_t(uint8_t(a) << 8 | uint8_t(b)); }

struct StringEntry {
  uint16_t language;
  uint16_t alternateLanguage;  // 'no' <-> 'nb', 'he' <-> 'iw', else the language itself
  uint16_t country;
  char16_t* text;  // own copy, engine memory
};

struct StringPayload {
  char* ascii = nullptr;
  uint32_t count = 0;
  uint32_t capacity = 0;
  StringEntry* entries = nullptr;

  // Copies the text; null leaves the ASCII text as it is.
  void SetASCII(QORGlobals* engine, const char* text);
  // Appends an entry with its own copy of the text; null adds nothing.
  void AddLocalized(QORGlobals* engine, const char16_t* text, uint16_t language, uint16_t country);
  void AddUnicode(QORGlobals* engine, const char16_t* text) { AddLocalized(engine, text, 0, 0); }
  void Reserve(QORGlobals* engine, uint32_t wanted);
  // Derives the ASCII text from the Unicode text by transliteration with escapes.
  void MakeASCII(QORGlobals* engine);
  void Free(QORGlobals* engine) noexcept;

  // Exact pair, else the language, else the alternate language; null when none.
  const char16_t* Find(uint16_t language, uint16_t country) const noexcept;
  // The 'en'/'US' text, else the first entry's; null without entries.
  const char16_t* Unicode() const noexcept;
  bool HasLocalizedEntries() const noexcept;
};

// Frees a payload under construction on every way out unless released.
class StringPayloadHolder {
 public:
  explicit StringPayloadHolder(QORGlobals* engine) noexcept : engine_(engine) {}
  ~StringPayloadHolder() {
    if (owned_) payload_.Free(engine_);
  }
  StringPayloadHolder(const StringPayloadHolder&) = delete;
  StringPayloadHolder& operator=(const StringPayloadHolder&) = delete;

  StringPayload& Payload() noexcept { return payload_; }
  StringPayload* operator->() noexcept { return &payload_; }
  StringPayload Release() noexcept {
    owned_ = 0;
    return payload_;
  }

 private:
  uint32_t owned_ = 1;
  QORGlobals* engine_;
  StringPayload payload_;
};

class QORString : public QORPooled {
 public:
  ~QORString() override;

  // Takes the payload over (freed when making the object fails).
  static QORString* FromPayload(QORGlobals* engine, StringPayload payload);
  // The ASCII text as given and the UTF-16 text as one entry without language.
  static QORString* Make(QORGlobals* engine, const char* ascii, const char16_t* unicode);

  const char* ASCII() const noexcept { return payload_.ascii; }
  const char16_t* Unicode() const noexcept { return payload_.Unicode(); }
  // The entry for the engine's options 'lang' and 'ctry'.
  const char16_t* Localized() const noexcept;
  bool HasASCII() const noexcept { return ASCII() != nullptr; }
  bool HasUnicode() const noexcept { return Unicode() != nullptr; }
  bool HasLocalized() const noexcept { return Localized() != nullptr; }
  const StringPayload& Payload() const noexcept { return payload_; }

  // At most capacity - 1 characters and a terminator; count = length + 1, or
  // capacity + 1 when cut ('strO'). Missing text: 'noA ', 'noU ', 'noL '.
  void CopyASCII(char* buffer, uint32_t* count, uint32_t capacity) const;
  void CopyUnicode(char16_t* buffer, uint32_t* count, uint32_t capacity) const;
  void CopyLocalized(char16_t* buffer, uint32_t* count, uint32_t capacity) const;

  bool Equals(const QORString* other) const noexcept;
  bool SameASCII(const QORString* other) const noexcept;
  bool EqualsASCIIText(const QORString* other) const noexcept;
  int32_t Compare(const QORString* other) const noexcept;
  // The host's collation when it has one, else case-blind transliterated order,
  // then code order.
  int32_t Collate(QORString* other);

 private:
  QORString(QORGlobals* engine, const StringPayload& payload) noexcept;

  StringPayload payload_;
};

// One entry without language; the given ASCII text is kept when it is non-empty
// printable ASCII, otherwise the ASCII text is derived.
QORString* MakeStringFromUnicode(QORGlobals* engine, const char16_t* unicode, const char* ascii);
// Every byte through the encoding's table ('MSFT' Windows-1252, else Mac Roman).
QORString* MakeStringFromEncoding(QORGlobals* engine, const char* text, uint32_t encoding);
// Windows text through the system ANSI code page when that matters, else the tables.
QORString* MakeStringFromANSI(QORGlobals* engine, const char* text, uint32_t encoding);
// Script 0 Roman, 1 Japanese (code page 10001 or 932); 'gen ' for anything else or
// a code page that is not installed.
QORString* MakeStringFromMacScript(QORGlobals* engine, const char* text, int16_t script, const char* ascii);
// "name=default": the host's localisation, else the default text with "^." as the
// decimal separator and "^^" as "^" ('gen ' for another escape), at most 255 characters.
QORString* MakeLocalizedString(QORGlobals* engine, const char* literal);
