#pragma once
// The shader description of each optimized class that has one: name prefix, family, the
// languages it offers, its parameters and, for the table-driven classes, the body of its text.
// The classes' shader operations call these with their class id.

#include <cstdint>

#include "transform/shader_text.h"

class QORGlobals;
class QORString;

enum class QORShaderClass : uint8_t {
  CMYKtoCMYK,
  CMYKtoRGB,
  CMYKtoXYZ,
  GrayTo32,
  GrayToXYZ,
  LabToRGB,
  MatrixRGBtoRGB,
  MatrixRGBtoRGBOverRange,
  MatrixRGBtoXYZ,
  RGBtoCMYK,
  RGBtoGray,
  RGBtoLab,
  RGBtoRGB,
  RGBtoRGBOverRange,
  RGBtoXYZ,
  XYZtoCMYK,
  XYZtoMatrixRGB,
  XYZtoRGB,
  StandardLabToXYZ,
  LabGamut,
  RGBGamut,
  CMYKGamut,
  Count
};

// How a parameter is declared in the text.
enum class QORShaderParamKind : uint8_t { None, Texture1D, Texture3D, Matrix };

struct QORShaderParamName {
  const char* suffix;
  QORShaderParamKind kind;
};

struct QORShaderClassInfo {
  const char* prefix;
  uint32_t family;
  bool glslOnly;
  QORShaderParamName params[3];  // in declaration order; kind None ends the list
};

const QORShaderClassInfo& ShaderClassInfo(QORShaderClass id) noexcept;

// Prefix and serial ("%s%u") into the name field; 'parm' for a language the class does not
// offer (a GLSL-only class and any code but 'safs').
void ShaderFunctionNameOf(QORShaderClass id, uint32_t language, uint32_t serial, char* name, uint32_t capacity);

// The text of a class with fixed text (every class but the over-range matrix class): count 1
// first, then a new string for the caller in *outText, also returned. A GLSL-only class
// writes GLSL whatever the language; another class writes nothing for an unknown language.
QORString* ShaderSourceOf(QORShaderClass id, QORGlobals* engine, uint32_t language, const char* name,
                          QORString** outText, uint32_t* outCount);

// The same text into a caller's buffer (tests and the string above).
void WriteShaderSource(QORShaderClass id, uint32_t language, const char* name, QORShaderText& text);
