/*
 * Appends shader source piece by piece to a text owned by the caller, taking type and function
 * spellings from the language record. The pieces share the shader variable color: each step reads
 * it and leaves its result there, so the call order is the order of the conversion. Declarations
 * come first, then Head, the steps and End. A scale or grid step turns 0 to 1 values into
 * texel-centre coordinates and belongs directly before its lookup, while the four-input steps
 * compute their own coordinates.
 */
#include "optimized/shader_pieces.h"

#include <initializer_list>

QORShaderParamNames::QORShaderParamNames(const QORShaderLanguage& language, const char* function,
                                         const char* suffix) noexcept {
  FormatNameSuffix(name, sizeof name, function, suffix);
  // Built from the finished name, so name has to be formatted first.
  FormatNameSuffix(lookup, sizeof lookup, name, language.samplerObjects ? "Sampler" : "");
}

void QORShaderPieces::DeclareTexture(const QORShaderParamNames& p, bool is3D) noexcept {
  if (!language_.samplerObjects) {
    text_.Line(is3D ? "uniform sampler3D " : "uniform sampler1D ", p.name, ";\n");
    return;
  }
  // The texture keeps the plain parameter name and the sampler takes p.lookup, the name the lookup
  // lines read through. CLAMP holds coordinates past the edge on the border texel instead of
  // wrapping to the first.
  text_.Line("uniform texture ", p.name, ";\n");
  text_.Line("sampler ", p.lookup, " = sampler_state\n", "{\n");
  text_.Line("\tTexture = <", p.name, ">;\n");
  text_.Line("\tAddressU = CLAMP;\n", "\tAddressV = CLAMP;\n");
  if (is3D) text_.Append("\tAddressW = CLAMP;\n");
  text_.Line("\tMinFilter = LINEAR;\n", "\tMagFilter = LINEAR;\n", "};\n");
}

void QORShaderPieces::DeclareMatrix(const QORShaderParamNames& p) noexcept {
  text_.Line("uniform ", language_.mat3, " ", p.name, ";\n");
}

void QORShaderPieces::Clamp() noexcept { text_.Append("\tcolor.rgb = clamp (color.rgb, 0.0, 1.0);\n"); }
// Maps 0 to 0.5/256 and 1 to 255.5/256, the centres of the first and last texel, so both ends
// return exact entries.
void QORShaderPieces::Scale256() noexcept { text_.Append("\tcolor.rgb = (0.5 + 255.0 * color.rgb) / 256.0;\n"); }
void QORShaderPieces::Scale2048() noexcept {
  text_.Append("\tcolor.rgb = (0.5 + 2047.0 * color.rgb) / 2048.0;\n");
}
void QORShaderPieces::Grid16() noexcept { text_.Append("\tcolor.rgb = (0.5 + 15.0 * color.rgb) / 16.0;\n"); }
// 25 nodes sit in a 32-texel side, so 1.0 maps to 24.5/32, the centre of node 24, and the unused
// texels beyond are not reached.
void QORShaderPieces::Grid25() noexcept { text_.Append("\tcolor.rgb = (0.5 + 24.0 * color.rgb) / 32.0;\n"); }

// Coordinate and result use the same channel, so one texture carries a separate curve in each
// component.
void QORShaderPieces::CurveLine(const char* c, const QORShaderParamNames& p) noexcept {
  text_.Line("\tcolor.", c, " = ", language_.lookup1D, " (", p.lookup, ", color.", c, ").", c, ";\n");
}

void QORShaderPieces::Curves(const QORShaderParamNames& p) noexcept {
  CurveLine("r", p);
  CurveLine("g", p);
  CurveLine("b", p);
}

void QORShaderPieces::CurveAlpha(const QORShaderParamNames& p) noexcept { CurveLine("a", p); }

void QORShaderPieces::Table(const QORShaderParamNames& p) noexcept {
  text_.Line("\tcolor.rgb = ", language_.lookup3D, " (", p.lookup, ", color.rgb).rgb;\n");
}

void QORShaderPieces::FullTable(const QORShaderParamNames& p) noexcept {
  text_.Line("\tcolor = ", language_.lookup3D, " (", p.lookup, ", color.rgb);\n");
}

void QORShaderPieces::InkComplement() noexcept { text_.Append("\tcolor = 1.0 - color;\n"); }

void QORShaderPieces::Matrix(const QORShaderParamNames& p) noexcept {
  if (language_.matrixProductMul)
    text_.Line("\tcolor.rgb = mul (", p.name, ", color.rgb);\n");
  else
    text_.Line("\tcolor.rgb = ", p.name, " * color.rgb;\n");
}

// Leaves (L + 16)/116, a/500 and b/200 in color, the terms LabToXYZ adds and subtracts. An L of
// 1.0 gives 1.0, and an a of 128/255 gives 0.
void QORShaderPieces::LabDecode() noexcept {
  text_.Line("\tcolor.r = (color.r * 100.0 + 16.0) / 116.0;\n", "\tcolor.g = (255.0 * color.g - 128.0) / 500.0;\n",
             "\tcolor.b = (255.0 * color.b - 128.0) / 200.0;\n");
}

// Expects the output of LabDecode. The cube and the line meet at 6/29, where both give 216/24389.
// It declares xyz, brk and scale in the function's scope, as XYZToLab does, so one text cannot
// hold both.
void QORShaderPieces::LabToXYZ() noexcept {
  text_.Line("\t", language_.vec3, " xyz;\n");
  text_.Line("\txyz.r = color.r + color.g;\n", "\txyz.g = color.r;\n", "\txyz.b = color.r - color.b;\n");
  text_.Line("\tfloat brk = 6.0 / 29.0;\n", "\tfloat scale = 108.0 / 841.0;\n", "\tfloat offset = 4.0 / 29.0;\n");
  for (const char* c : {"r", "g", "b"}) {
    text_.Line("\tif (xyz.", c, " >= brk)\n");
    text_.Line("\t\tcolor.", c, " = pow (xyz.", c, ", 3.0);\n");
    text_.Line("\telse\n");
    text_.Line("\t\tcolor.", c, " = scale * (xyz.", c, " - offset);\n");
  }
}

// Each channel first becomes an L-like value, so 1.0 gives 100 and both branches give 8 at the
// break. The differences then cancel the 16, which is why a and b need only the factors 500/116
// and 200/116.
void QORShaderPieces::XYZToLab() noexcept {
  text_.Line("\tfloat brk = 216.0 / 24389.0;\n", "\tfloat scale = 24389.0 / 27.0;\n");
  for (const char* c : {"r", "g", "b"}) {
    text_.Line("\tif (color.", c, " >= brk)\n");
    text_.Line("\t\tcolor.", c, " = 116.0 * pow (color.", c, ", 1.0 / 3.0) - 16.0;\n");
    text_.Line("\telse\n");
    text_.Line("\t\tcolor.", c, " = color.", c, " * scale;\n");
  }
  text_.Line("\t", language_.vec3, " xyz;\n");
  text_.Line("\txyz.r = color.g / 100.0;\n", "\txyz.g = ((500.0 / 116.0) * (color.r - color.g) + 128.0) / 255.0;\n",
             "\txyz.b = ((200.0 / 116.0) * (color.g - color.b) + 128.0) / 255.0;\n",
             "\tcolor.rgb = clamp (xyz.rgb, 0.0, 1.0);\n");
}

// Blends the two K slabs around color.a. With K = 0.5, val is 7.5, so slabs 7 and 8 are mixed half
// and half; for b = 0 their coordinates are 112.5/256 and 128.5/256. At K = 1, b1 lies past the
// texture, but frc is 0 and gives it no weight.
void QORShaderPieces::FourInput16(const QORShaderParamNames& p) noexcept {
  const bool glsl = language_.code == kQORShaderGLSL;
  text_.Line("\tfloat val = color.a * 15.0;\n", "\tfloat idx = floor (val);\n", "\tfloat frc = val - idx;\n");
  text_.Line("\t", language_.vec2, " rg = (0.5 + 15.0 * color.rg) / 16.0;\n");
  text_.Line("\tfloat b0 = (0.5 + 15.0 * color.b + 16.0 * idx) / 256.0;\n", "\tfloat b1 = b0 + 16.0 / 256.0;\n");
  text_.Line("\t", language_.vec4, " k0 = ", language_.vec4, " (rg, b0, 0.0);\n");
  text_.Line("\t", language_.vec4, " k1 = ", language_.vec4, " (rg, b1, 0.0);\n");
  const char* coordinate0 = glsl ? ", k0.rgb);\n" : ", k0);\n";
  const char* coordinate1 = glsl ? ", k1.rgb);\n" : ", k1);\n";
  text_.Line("\tk0 = ", language_.lookup3D, " (", p.lookup, coordinate0);
  text_.Line("\tk1 = ", language_.lookup3D, " (", p.lookup, coordinate1);
  text_.Line("\tcolor = ", language_.blend, " (k0, k1, frc);\n");
}

// Nine slabs of nine layers fill 81 of the 128 layers. At K = 1 and b = 1, b0 is 80.5/128, the
// last filled layer, and b1 points into unfilled ones with weight 0.
void QORShaderPieces::FourInput9(const QORShaderParamNames& p, bool swizzled) noexcept {
  const bool glsl = language_.code == kQORShaderGLSL;
  text_.Line("\tfloat val = color.a * 8.0;\n", "\tfloat idx = floor (val);\n", "\tfloat frc = val - idx;\n");
  text_.Line("\t", language_.vec2, " rg = (0.5 + 8.0 * color.rg) / 16.0;\n");
  text_.Line("\tfloat b0 = (0.5 + 8.0 * color.b + 9.0 * idx) / 128.0;\n", "\tfloat b1 = b0 + 9.0 / 128.0;\n");
  text_.Line("\t", language_.vec3, " k0 = ", language_.vec3, " (rg, b0);\n");
  text_.Line("\t", language_.vec3, " k1 = ", language_.vec3, " (rg, b1);\n");
  const bool rgb = glsl && swizzled;
  text_.Line("\tk0 = ", language_.lookup3D, " (", p.lookup, rgb ? ", k0.rgb).rgb;\n" : ", k0).rgb;\n");
  text_.Line("\tk1 = ", language_.lookup3D, " (", p.lookup, rgb ? ", k1.rgb).rgb;\n" : ", k1).rgb;\n");
  // GLSL leaves color.a as it was, while the other languages set it to 1.0.
  if (glsl)
    text_.Append("\tcolor.rgb = mix (k0, k1, frc);\n");
  else
    text_.Append("\tcolor = float4 (lerp (k0, k1, frc), 1.0);\n");
}
