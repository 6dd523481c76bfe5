#pragma once
// Fixed-capacity text for shader descriptions (appends that do not fit are cut), the one
// policy that says how each shading language spells types, lookups and samplers, and the
// number and name formatting every shader text uses.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qor/fourcc.h"

class QORShaderText {
 public:
  QORShaderText(char* buffer, size_t capacity) noexcept : data_(buffer), capacity_(capacity) {
    std::memset(data_, 0, capacity_);
  }

  // At most limit bytes of text, cut to what still fits before the terminator.
  void Append(const char* text, size_t limit = SIZE_MAX) noexcept {
    if (text == nullptr) return;
    size_t n = strnlen(text, limit);
    if (n > capacity_ - 1 - length_) n = capacity_ - 1 - length_;
    std::memcpy(data_ + length_, text, n);
    length_ += n;
    data_[length_] = 0;
  }
  // Each piece in turn.
  template <class... Pieces>
  void Line(const Pieces*... pieces) noexcept {
    (Append(pieces), ...);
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

// How one shading language writes what the texts need.
struct QORShaderLanguage {
  uint32_t code;
  const char* vec2;
  const char* vec3;
  const char* vec4;
  const char* mat3;
  const char* lookup1D;   // "texture1D" / "tex1D"
  const char* lookup3D;
  const char* blend;      // "mix" / "lerp"
  bool samplerObjects;    // textures are read through "<name>Sampler" objects
  bool matrixProductMul;  // matrix times vector is mul (M, v); '*' is component-wise there
};

// The policy of 'safs', 'scfs' or 'shfs'; null for any other code.
const QORShaderLanguage* FindShaderLanguage(uint32_t code) noexcept;

// "%.6f" of the value, written without the C locale (a '.' always). Non-finite values are
// refused with 'parm': no shader language reads "inf" or "nan".
struct QORShaderNumber {
  explicit QORShaderNumber(double value, int decimals = 6);
  bool IsZeroText() const noexcept { return std::strcmp(text, "0.000000") == 0; }
  char text[48];
};

// "%s%u" of a name and a serial or index, cut to the field.
void FormatNameNumber(char* field, size_t capacity, const char* name, uint32_t number) noexcept;
// "%s%s", cut to the field.
void FormatNameSuffix(char* field, size_t capacity, const char* name, const char* suffix) noexcept;
// The two name fields of the over-range text: 16 characters for variables, 48 for numbers.
inline void FormatText16(char (&field)[16], const char* name, uint32_t number) noexcept {
  FormatNameNumber(field, sizeof field, name, number);
}
inline void FormatText48(char (&field)[48], double value) {
  const QORShaderNumber n(value);
  std::memcpy(field, n.text, sizeof field);
}

// "void <name> (inout vec4 color)\n{\n" in the language's spelling.
void AppendShaderHead(QORShaderText& text, const QORShaderLanguage& language, const char* name) noexcept;
