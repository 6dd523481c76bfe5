#pragma once
// Fixed-capacity text for shader descriptions: appends that do not fit are cut.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qor/fourcc.h"

class QORShaderText {
 public:
  QORShaderText(char* buffer, size_t capacity) noexcept : data_(buffer), capacity_(capacity) { data_[0] = 0; }

  // At most limit bytes of text, cut to what still fits before the terminator.
  void Append(const char* text, size_t limit = SIZE_MAX) noexcept {
    if (text == nullptr) return;
    size_t n = strnlen(text, limit);
    if (n > capacity_ - 1 - length_) n = capacity_ - 1 - length_;
    std::memcpy(data_ + length_, text, n);
    length_ += n;
    data_[length_] = 0;
  }
  const char* Text() const noexcept { return data_; }
  size_t Length() const noexcept { return length_; }

 private:
  char* data_;
  size_t capacity_;
  size_t length_ = 0;
};

inline constexpr uint32_t kQORShaderGLSL = FourCC("safs");
inline constexpr uint32_t kQORShaderCg = FourCC("scfs");
inline constexpr uint32_t kQORShaderHLSL = FourCC("shfs");
// Longest function name taken into a shader text.
inline constexpr size_t kQORShaderNameLimit = 64;
