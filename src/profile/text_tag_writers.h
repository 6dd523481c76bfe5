#pragma once
// Tag writers of text: 'text', textDescriptionType 'desc' and one-record 'mluc'.

#include <cstdint>

#include "profile/profile_tag.h"

class QORGlobals;
class QORString;

// 'text': a text and an optional second text (the building code's), one NUL at the end.
class CTextTag : public CProfileTag {
 public:
  using CProfileTag::CProfileTag;
  // 'bPro' when the lengths do not fit in 32 bits.
  uint32_t Size() override;
  void Write(QORStream& stream) override;

  const char* text = nullptr;
  const char* secondText = nullptr;
};

// 'cprt' of type 'text' holding its own copy of at most 255 characters.
class CCopyrightTag : public CTextTag {
 public:
  explicit CCopyrightTag(const char* copyright);

 private:
  char buffer_[256];
};

// textDescriptionType under 'desc'. The texts stay the building code's (or the string's).
class CDescriptionTag : public CProfileTag {
 public:
  // From a string object (its ASCII text required, its Unicode text unless it only repeats
  // the ASCII text) or, when the string is null, from a NUL-terminated text. 'bDes' for no
  // or an empty ASCII text.
  CDescriptionTag(QORString* string, const char* text);

  // Text written before both the ASCII and the Unicode text ("Modified ", ...).
  void SetPrefix(const char* prefix);

  // 'bPro' when a length does not fit in 32 bits.
  uint32_t Size() override;
  void Write(QORStream& stream) override;

  bool HasUnicode() const noexcept { return unicode_ != nullptr; }

 private:
  void SetASCII(const char* text);

  const char* ascii_ = nullptr;
  const char16_t* unicode_ = nullptr;
  const char* prefix_ = nullptr;
  uint32_t asciiCount_ = 0;    // length + 1
  uint32_t unicodeCount_ = 0;  // length + 1, or 0
  uint32_t prefixLength_ = 0;
};

// multiLocalizedUnicodeType with one record; owns its UTF-16 copy in engine memory.
class CMLUCTag : public CProfileTag {
 public:
  ~CMLUCTag() override;

  // 'bPro' beyond 32 bits.
  uint32_t Size() override;
  void Write(QORStream& stream) override;

  uint32_t CharacterCount() const noexcept { return count_; }
  uint16_t Language() const noexcept { return language_; }
  uint16_t Country() const noexcept { return country_; }
  const char16_t* Text() const noexcept { return text_; }

 protected:
  CMLUCTag(QORGlobals* allocator, uint32_t signature);
  // Each byte one unit ('en'/'US'), with or without the terminator.
  void SetFromBytes(const char* text, bool withTerminator);
  // count units copied; 'parm' for 2^31 or more.
  void SetUnits(const char16_t* units, uint64_t count, uint16_t language, uint16_t country);

 private:
  const char16_t* text_ = nullptr;
  uint32_t count_ = 0;
  uint16_t language_ = 0;
  uint16_t country_ = 0;
  QORGlobals* allocator_;
  char16_t* owned_ = nullptr;
};

class CDescriptionMLUCTag : public CMLUCTag {
 public:
  CDescriptionMLUCTag(QORGlobals* allocator, const char* text);
  // The Unicode text with its terminator under the engine's 'lang'/'ctry', else the ASCII
  // text with its terminator under 'en'/'US'; 'parm' for neither.
  CDescriptionMLUCTag(QORGlobals* allocator, QORString* string);
};

class CCopyrightMLUCTag : public CMLUCTag {
 public:
  // "Copyright <year> Tolvo Systems Incorporated".
  CCopyrightMLUCTag(QORGlobals* allocator, uint16_t year);
  CCopyrightMLUCTag(QORGlobals* allocator, const char* text);
};
