/*
 * Walks a byte range that it does not own and reads words, lines and numbers from it without
 * allocating. Number reads share one path: skip white space, measure the span that looks like a
 * number, then convert exactly that span with from_chars. A failed read leaves the caller's value
 * unchanged and sets a state that blocks further number reads until Seek. Word and line reads do
 * not test that state, so a caller can still move past a bad line.
 */
#include "synthesis/lut_text_stream.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>
#include <type_traits>

namespace {

bool IsDigit(int c) noexcept { return c >= '0' && c <= '9'; }
bool IsSpace(int c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Whether a real that from_chars found out of range is too large (true) or too small to be
// told from zero (false), judged by the decimal position of its first non-zero digit.
bool RealOverflows(const char* first, const char* last) noexcept {
  // Compares decimal positions without computing the value. "1e400" gives 1 + 400, which is above
  // zero and so too large; "0.001e-400" gives -2 - 400, so too small.
  const char* p = first;
  if (p < last && (*p == '+' || *p == '-')) ++p;
  int64_t magnitude = 0;  // digits before the point once a non-zero digit was seen
  bool seen = false;
  for (; p < last && IsDigit(*p); ++p) {
    if (*p != '0') seen = true;
    if (seen) ++magnitude;
  }
  if (p < last && *p == '.') {
    for (++p; p < last && IsDigit(*p); ++p) {
      if (seen) continue;
      if (*p != '0') seen = true;
      else --magnitude;
    }
  }
  int64_t exponent = 0;
  if (p < last && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool negative = p < last && *p == '-';
    if (p < last && (*p == '+' || *p == '-')) ++p;
    for (; p < last && IsDigit(*p); ++p) {
      // Digits beyond this bound are passed over, which keeps the exponent at 999999 or less
      // however long the text is.
      if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
    }
    if (negative) exponent = -exponent;
  }
  return seen && magnitude + exponent > 0;
}

}  // namespace

LUTTextStream::LUTTextStream(const uint8_t* text, uint64_t length) noexcept : text_(text), length_(length) {
  const void* nul = length > 0 ? std::memchr(text, 0, length) : nullptr;
  if (nul != nullptr) length_ = static_cast<uint64_t>(static_cast<const uint8_t*>(nul) - text);
}

void LUTTextStream::Seek(uint64_t position) noexcept {
  // A position past the end is moved to the end. The end state stays clear until a read meets the
  // end again.
  position_ = position < length_ ? position : length_;
  failed_ = false;
  metEnd_ = false;
}

bool LUTTextStream::ReadFirstWord(std::string_view& word) noexcept {
  while (position_ < length_ && (text_[position_] == ' ' || text_[position_] == '\t')) ++position_;
  const uint64_t start = position_;
  while (position_ < length_) {
    const uint8_t c = text_[position_];
    // The line break is left in place so that a following RestOfLine finishes this line and does
    // not swallow the next. An empty line gives an empty word and true.
    if (c == '\r' || c == '\n') break;
    if (c == ' ' || c == '\t') {
      word = std::string_view(reinterpret_cast<const char*>(text_ + start), position_ - start);
      ++position_;
      return word.size() <= kMaxFirstWord;
    }
    ++position_;
  }
  if (position_ >= length_) metEnd_ = true;
  word = std::string_view(reinterpret_cast<const char*>(text_ + start), position_ - start);
  return word.size() <= kMaxFirstWord;
}

std::string_view LUTTextStream::RestOfLine() noexcept {
  const uint64_t start = position_;
  const void* lf = position_ < length_ ? std::memchr(text_ + position_, '\n', length_ - position_) : nullptr;
  uint64_t end;
  if (lf == nullptr) {
    end = length_;
    position_ = length_;
    metEnd_ = true;
  } else {
    // A CR before the LF stays in the result: "ab\r\n" gives "ab\r".
    end = static_cast<uint64_t>(static_cast<const uint8_t*>(lf) - text_);
    position_ = end + 1;
  }
  return std::string_view(reinterpret_cast<const char*>(text_ + start), end - start);
}

// White space skipping crosses line breaks, so number reads on the main stream could take values
// from the next line. The bounded stream fails at the line's end instead.
LUTTextStream LUTTextStream::LineStream() const noexcept {
  const void* lf = position_ < length_ ? std::memchr(text_ + position_, '\n', length_ - position_) : nullptr;
  const uint64_t end = lf == nullptr ? length_ : static_cast<uint64_t>(static_cast<const uint8_t*>(lf) - text_);
  return LUTTextStream(text_ + position_, end - position_);
}

bool LUTTextStream::SkipSpace() noexcept {
  if (failed_) return false;
  while (position_ < length_ && IsSpace(text_[position_])) ++position_;
  // Reaching the end counts as a failed read. After a true result a byte stands at the position,
  // so callers may index it without another check.
  if (position_ >= length_) {
    metEnd_ = true;
    return Fail();
  }
  return true;
}

uint64_t LUTTextStream::IntegerSpan() const noexcept {
  uint64_t p = position_;
  if (p < length_ && (text_[p] == '+' || text_[p] == '-')) ++p;
  const uint64_t digits = p;
  while (p < length_ && IsDigit(text_[p])) ++p;
  // A sign without digits is no integer: "+12" gives 3, "-" gives 0.
  return p > digits ? p - position_ : 0;
}

uint64_t LUTTextStream::RealSpan() const noexcept {
  uint64_t p = position_;
  if (p < length_ && (text_[p] == '+' || text_[p] == '-')) ++p;
  uint64_t digits = 0;
  while (p < length_ && IsDigit(text_[p])) ++p, ++digits;
  if (p < length_ && text_[p] == '.') {
    ++p;
    while (p < length_ && IsDigit(text_[p])) ++p, ++digits;
  }
  if (digits == 0) return 0;
  if (p < length_ && (text_[p] == 'e' || text_[p] == 'E')) {
    uint64_t q = p + 1;
    if (q < length_ && (text_[q] == '+' || text_[q] == '-')) ++q;
    const uint64_t exponentDigits = q;
    while (q < length_ && IsDigit(text_[q])) ++q;
    // An exponent without digits is left out of the span, so "1e+" reads as 1 and leaves "e+"
    // behind. ".5" and "5." are both accepted.
    if (q > exponentDigits) p = q;
  }
  return p - position_;
}

template <class T>
bool LUTTextStream::ReadInteger(T& value) noexcept {
  if (!SkipSpace()) return false;
  if (std::is_unsigned_v<T> && text_[position_] == '-') return Fail();
  const uint64_t span = IntegerSpan();
  if (span == 0) return Fail();
  const char* first = reinterpret_cast<const char*>(text_ + position_);
  const char* last = first + span;
  // from_chars does not accept a leading plus. The span still counts it, so the position moves
  // past it.
  if (*first == '+') ++first;
  T v = 0;
  const auto result = std::from_chars(first, last, v);
  if (result.ec != std::errc() || result.ptr != last) return Fail();
  position_ += span;
  value = v;
  return true;
}

bool LUTTextStream::ReadInt(int32_t& value) noexcept { return ReadInteger(value); }
bool LUTTextStream::ReadUnsigned(uint32_t& value) noexcept { return ReadInteger(value); }

bool LUTTextStream::ReadU16(uint16_t& value) noexcept {
  const uint64_t start = position_;
  uint32_t v = 0;
  if (!ReadUnsigned(v)) return false;
  if (v > 0xFFFFu) {
    // The 32-bit read has already moved on, so a value such as 70000 puts the position back where
    // it was before the white space.
    position_ = start;
    return Fail();
  }
  value = static_cast<uint16_t>(v);
  return true;
}

template <class T>
bool LUTTextStream::ReadReal(T& value) noexcept {
  if (!SkipSpace()) return false;
  const uint64_t span = RealSpan();
  if (span == 0) return Fail();
  const char* first = reinterpret_cast<const char*>(text_ + position_);
  const char* last = first + span;
  const char* from = *first == '+' ? first + 1 : first;
  T v = 0;
  const auto result = std::from_chars(from, last, v, std::chars_format::general);
  // from_chars reports too large and too small alike. Too large fails, while too small reads as
  // zero with its sign kept, so "-1e-400" gives -0.0.
  if (result.ec == std::errc::result_out_of_range) {
    if (RealOverflows(first, last)) return Fail();
    v = *first == '-' ? -T(0) : T(0);
  } else if (result.ec != std::errc() || result.ptr != last) {
    return Fail();
  }
  position_ += span;
  value = v;
  return true;
}

bool LUTTextStream::ReadDouble(double& value) noexcept { return ReadReal(value); }
bool LUTTextStream::ReadFloat(float& value) noexcept { return ReadReal(value); }

// Tests the characters and not their order: with signs allowed "1-2" passes, while "+1" and "1e5"
// do not.
bool IsNumberWord(std::string_view word, bool allowSignAndPoint) noexcept {
  if (word.empty()) return false;
  for (const char c : word) {
    if (IsDigit(c)) continue;
    if (allowSignAndPoint && (c == '-' || c == '.')) continue;
    return false;
  }
  return true;
}
