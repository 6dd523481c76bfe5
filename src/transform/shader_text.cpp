/*
 * Supplies the spelling table of the shading languages and the helpers that format numbers, names
 * and function heads for shader source. The name helpers write through QORShaderText, which cuts
 * what does not fit, whereas QORShaderNumber throws, since a cut number would change the value.
 */
#include "transform/shader_text.h"

#include <charconv>
#include <cmath>

#include "runtime/qor_exception.h"

namespace {

constexpr QORShaderLanguage kLanguages[] = {
    {kQORShaderGLSL, "vec2", "vec3", "vec4", "mat3", "texture1D", "texture3D", "mix", false, false},
    {kQORShaderCg, "float2", "float3", "float4", "float3x3", "tex1D", "tex3D", "lerp", false, true},
    {kQORShaderHLSL, "float2", "float3", "float4", "float3x3", "tex1D", "tex3D", "lerp", true, true},
};

}  // namespace

// The result points into a constant table, so it stays valid and must not be freed.
const QORShaderLanguage* FindShaderLanguage(uint32_t code) noexcept {
  for (const QORShaderLanguage& l : kLanguages)
    if (l.code == code) return &l;
  return nullptr;
}

QORShaderNumber::QORShaderNumber(double value, int decimals) : text{} {
  if (!std::isfinite(value)) ThrowQORError(QOR_ERR_PARM);
  // 47 characters hold any double below 1e40 with six decimals; larger ones do not occur in
  // a colour transform and are refused rather than cut.
  const auto r = std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, decimals);
  // One byte is held back from to_chars for the terminator, which it does not write itself.
  if (r.ec != std::errc()) ThrowQORError(QOR_ERR_PARM);
  *r.ptr = 0;
}

// The capacity must be at least 1, as QORShaderText reserves a byte for the terminator.
void FormatNameNumber(char* field, size_t capacity, const char* name, uint32_t number) noexcept {
  QORShaderText text(field, capacity);
  text.Append(name);
  char digits[16];
  // A 32-bit number has at most 10 digits, so this cannot run out of room.
  const auto r = std::to_chars(digits, digits + sizeof digits - 1, number);
  *r.ptr = 0;
  text.Append(digits);
}

void FormatNameSuffix(char* field, size_t capacity, const char* name, const char* suffix) noexcept {
  QORShaderText text(field, capacity);
  text.Append(name);
  text.Append(suffix);
}

void AppendShaderHead(QORShaderText& text, const QORShaderLanguage& language, const char* name) noexcept {
  text.Append("void ");
  text.Append(name, kQORShaderNameLimit);
  // Leaves the body's brace open for the caller to close.
  text.Line(" (inout ", language.vec4, " color)\n{\n");
}
