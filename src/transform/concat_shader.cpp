// A concatenation described as one shader function that calls its two parts in turn.
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_ref.h"
#include "runtime/qor_string.h"
#include "transform/composite_transforms.h"
#include "transform/shader_text.h"

namespace {

// The name of a part's function: the concatenation's name and the part's suffix, cut to 63
// characters.
struct PartName {
  // Nested chains extend the name at each level, so X calls XPart1, and a chain inside that part
  // calls XPart1Part1 and XPart1Part2.
  PartName(const char* name, const char* suffix) {
    QORShaderText text(buffer, sizeof buffer);
    text.Append(name);
    text.Append(suffix);
  }
  char buffer[64];
};

}  // namespace

void QORConcatTransform::ShaderFunctionName(uint32_t, uint32_t serial, char* name, uint32_t capacity, uint8_t,
                                            uint8_t) {
  if (name == nullptr || capacity == 0) ThrowQORError(QOR_ERR_PARM);
  FormatNameNumber(name, capacity, "QORGeneric", serial);
}

uint32_t QORConcatTransform::ShaderFamily(uint32_t) { return 0; }

uint32_t QORConcatTransform::ShaderParameterCount(uint32_t language) {
  return first_->ShaderParameterCount(language) + second_->ShaderParameterCount(language);
}

// Indices run through the first part's parameters and then the second's. If the first part has 2,
// index 3 is the second part's parameter 1. ShaderParameterData must split the same way.
uint32_t QORConcatTransform::ShaderParameterSize(uint32_t language, uint32_t index) {
  const uint32_t firstCount = first_->ShaderParameterCount(language);
  if (index < firstCount) return first_->ShaderParameterSize(language, index);
  return second_->ShaderParameterSize(language, index - firstCount);
}

void QORConcatTransform::ShaderParameterData(uint32_t language, const char* name, uint32_t index,
                                             QORShaderParameterDesc* desc) {
  const uint32_t firstCount = first_->ShaderParameterCount(language);
  if (index < firstCount) {
    // The part gets the same name that ShaderSource gives its function, so parameter names derived
    // from it match the shader text.
    first_->ShaderParameterData(language, PartName(name, "Part1").buffer, index, desc);
    return;
  }
  second_->ShaderParameterData(language, PartName(name, "Part2").buffer, index - firstCount, desc);
}

void QORConcatTransform::ShaderSource(uint32_t language, const char* name, QORString** outText,
                                      uint32_t* outCount) {
  // The text holds both parts' functions first and then the function that calls them, so that each
  // is defined before its use.
  if (outText == nullptr) ThrowQORError(QOR_ERR_PARM);
  if (outCount != nullptr) *outCount = 1;
  const PartName name1(name, "Part1");
  const PartName name2(name, "Part2");
  char buffer[8192];
  QORShaderText text(buffer, sizeof buffer);
  for (int part = 0; part < 2; ++part) {
    QORString* source = nullptr;
    uint32_t count = 0;
    (part == 0 ? first_ : second_)->ShaderSource(language, part == 0 ? name1.buffer : name2.buffer, &source, &count);
    // A part may return no source; it then adds nothing to the text.
    if (source == nullptr) continue;
    // Takes over the returned reference, so the part's string is released after its text has been
    // copied.
    QORRef<QORString> held(source);
    text.Append(source->ASCII());
  }
  // For a language that is not found, the result is just the text of the parts, without the
  // calling function.
  if (const QORShaderLanguage* policy = FindShaderLanguage(language)) {
    AppendShaderHead(text, *policy, name);
    // Both calls work on the same color variable, which carries the first part's result to the
    // second.
    text.Append("\t");
    text.Append(name1.buffer);
    text.Append("(color);\n");
    text.Append("\t");
    text.Append(name2.buffer);
    text.Append("(color);\n");
    text.Append("}\n");
  }
  *outText = QORString::Make(Owner(), text.Text(), nullptr);
}
