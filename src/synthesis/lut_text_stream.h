#pragma once
// The byte stream the LUT text formats are read through: first words of lines, the rest of
// a line, and numbers in the classic notation (no locale, no digit grouping). Like a standard
// input stream it remembers meeting the end of the text and failing to read; a failed stream
// reads nothing more until it is moved.

#include <cstdint>
#include <string_view>

class LUTTextStream {
 public:
  // The text ends at `length` bytes or at its first NUL byte, whichever comes first.
  LUTTextStream(const uint8_t* text, uint64_t length) noexcept;

  static constexpr uint32_t kMaxFirstWord = 256;

  uint64_t Position() const noexcept { return position_; }
  // Moves within the text and clears both states.
  void Seek(uint64_t position) noexcept;
  uint64_t Remaining() const noexcept { return length_ - position_; }
  bool Failed() const noexcept { return failed_; }
  bool MetEnd() const noexcept { return metEnd_; }
  // The state a consumed line leaves: true once the end was met or a read failed.
  bool Exhausted() const noexcept { return failed_ || metEnd_; }
  // The byte at the position, or -1 at the end.
  int Peek() const noexcept { return position_ < length_ ? text_[position_] : -1; }

  // Skips spaces and tabs, then reads up to a space or tab (consumed) or a CR or LF (left);
  // false for a word longer than kMaxFirstWord.
  bool ReadFirstWord(std::string_view& word) noexcept;
  // The text from the position up to the next LF (which is consumed); meets the end when no
  // LF follows.
  std::string_view RestOfLine() noexcept;
  void SkipLine() noexcept { (void)RestOfLine(); }
  // A stream over the rest of the current line alone (without its LF); this one is unmoved.
  LUTTextStream LineStream() const noexcept;

  // Each skips white space first; false (and the stream failed) when no number of the kind
  // stands there or it is out of the type's range.
  bool ReadInt(int32_t& value) noexcept;
  bool ReadUnsigned(uint32_t& value) noexcept;  // no minus sign
  bool ReadU16(uint16_t& value) noexcept;
  bool ReadDouble(double& value) noexcept;
  bool ReadFloat(float& value) noexcept;

 private:
  bool SkipSpace() noexcept;
  // The span of an integer or a real at the position (sign included), 0 when none.
  uint64_t IntegerSpan() const noexcept;
  uint64_t RealSpan() const noexcept;
  bool Fail() noexcept {
    failed_ = true;
    return false;
  }
  template <class T>
  bool ReadInteger(T& value) noexcept;
  template <class T>
  bool ReadReal(T& value) noexcept;

  const uint8_t* text_;
  uint64_t length_;
  uint64_t position_ = 0;
  bool failed_ = false;
  bool metEnd_ = false;
};

// True for a non-empty word of decimal digits alone (with "-" and "." when allowed).
bool IsNumberWord(std::string_view word, bool allowSignAndPoint) noexcept;
