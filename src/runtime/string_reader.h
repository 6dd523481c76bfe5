#pragma once
// Reads a UTF-16 text, or an 8-bit text through its encoding's table, one code at a
// time, replacing what is not printable ASCII by its transliteration or, with
// escapes on, by "[XX]" / "[XXXX]".

#include <cstdint>

class TransliteratingReader {
 public:
  TransliteratingReader(const char16_t* text, bool escapes) noexcept;
  TransliteratingReader(const char* text, uint32_t encoding, bool escapes) noexcept;
  // A pending escape points into the reader itself.
  TransliteratingReader(const TransliteratingReader&) = delete;
  TransliteratingReader& operator=(const TransliteratingReader&) = delete;

  // The next code; 0 at the end of the text (and on every later call).
  uint16_t Next() noexcept;

 private:
  const char16_t* wide_;
  const uint8_t* bytes_;
  const uint16_t* table_;
  const char* pending_ = nullptr;
  char escape_[7] = {};
  bool escapes_;
};
