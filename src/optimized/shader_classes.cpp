/*
 * Produces shader names and source text for the optimized classes from a table of rows, one per
 * class. A row gives the name prefix, up to three parameters and a short list of steps;
 * WriteShaderSource declares the parameters, opens the function, lets WriteBody turn each step
 * into text and closes it. The gamut tests bypass the steps and use fixed templates with the
 * function name filled in. Steps run in row order on one shared variable, color, so each relies on
 * the range and encoding left by the one before.
 */
#include "optimized/shader_classes.h"

#include <cstring>
#include <initializer_list>

#include "optimized/shader_pieces.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_string.h"

namespace {

using Kind = QORShaderParamKind;

// One body line group; the operand is a parameter index where the step reads one.
enum class Op : uint8_t {
  // Must stay the first enumerator: steps a row leaves out are zero-initialized, and zero has to
  // mean the end of the body.
  End,
  Clamp,
  ClampGLSL,  // left out in Cg and HLSL
  Scale256,
  Scale2048,
  // Covers alpha as well, because the CMYK to XYZ row looks up its fourth ink through CurveAlpha
  // two steps later.
  ScaleAll256,
  Grid16,
  Grid25,
  Curves,
  CurveAlpha,
  GrayCurve,
  Table,
  // Used by the two rows that end in CMYK, where the table delivers all four channels; Ink follows
  // it in both.
  FullTable,
  Ink,
  Matrix,
  // Precedes LabToXYZ in each row that uses it, whether the encoded Lab comes from a table or is
  // the input itself.
  LabDecode,
  LabToXYZ,
  XYZToLab,
  FourInput16,
  FourInput9,
  FourInput9Swizzled,
  OverRangeShaper,
  OverRangeTable,
};

// param is an index into the row's params, 0 to 2. Steps that read no parameter carry 0 and ignore
// it.
struct Step {
  Op op;
  uint8_t param;
};

// The body has room for 12 steps and the longest row uses 6. A row with an empty body is written
// by other means, from a template or from its curves.
struct ClassText {
  QORShaderClassInfo info;
  Step body[12];
};

// The array reference accepts only literals of four characters plus the terminator, so a code of
// the wrong length does not compile.
constexpr uint32_t F(const char (&s)[5]) { return FourCC(s); }

const QORShaderParamName kTable3D{"Table", Kind::Texture3D};
const QORShaderParamName kCurves1D{"Curves", Kind::Texture1D};
const QORShaderParamName kMatrix{"Matrix", Kind::Matrix};
// Fills the unused slots of a row; its null suffix has to be replaced before a name is built from
// it.
const QORShaderParamName kNone{nullptr, Kind::None};

// In QORShaderClass order.
const ClassText kClasses[] = {
    {{"QOROptCMYKtoCMYK", F("olcc"), false, {kTable3D, kNone, kNone}}, {{Op::FourInput16, 0}}},
    {{"QOROptCMYKtoRGB", F("olcr"), false, {kTable3D, kNone, kNone}}, {{Op::FourInput9, 0}}},
    {{"QOROptCMYKtoXYZ", F("olcx"), false, {kCurves1D, kTable3D, kNone}},
     {{Op::ScaleAll256, 0},
      {Op::Curves, 0},
      {Op::CurveAlpha, 0},
      {Op::FourInput9Swizzled, 1},
      {Op::LabDecode, 0},
      {Op::LabToXYZ, 0}}},
    {{"QOROptGrayToRGB", F("olgr"), true, {kCurves1D, kNone, kNone}},
     {{Op::Clamp, 0}, {Op::Scale256, 0}, {Op::GrayCurve, 0}}},
    {{"QOROptGrayToXYZ", F("olgr"), true, {kCurves1D, kNone, kNone}},
     {{Op::Clamp, 0}, {Op::Scale256, 0}, {Op::GrayCurve, 0}}},
    {{"QOROptLabToRGB", F("ollr"), true, {kTable3D, kCurves1D, kNone}},
     {{Op::Clamp, 0}, {Op::Grid25, 0}, {Op::Table, 0}, {Op::Scale256, 0}, {Op::Curves, 1}}},
    {{"QOROptMatrixRGBtoRGB",
      F("omrr"),
      false,
      {{"InCurves", Kind::Texture1D}, kMatrix, {"OutCurves", Kind::Texture1D}}},
     {{Op::ClampGLSL, 0},
      {Op::Scale256, 0},
      {Op::Curves, 0},
      {Op::Matrix, 1},
      {Op::Scale2048, 0},
      {Op::Curves, 2}}},
    // Its text is written from its curves (over_range_matrix_shader.h); the parameter list
    // here is the widest one.
    {{"QOROptMatrixRGBtoRGBOverRange",
      0,
      true,
      {{"InCurves", Kind::Texture1D}, kMatrix, {"OutCurves", Kind::Texture1D}}},
     {}},
    {{"QOROptMatrixRGBtoXYZ", F("omrx"), false, {kCurves1D, kMatrix, kNone}},
     {{Op::Scale256, 0}, {Op::Curves, 0}, {Op::Matrix, 1}}},
    {{"QOROptRGBtoCMYK", F("olrc"), false, {kTable3D, kNone, kNone}},
     {{Op::Grid25, 0}, {Op::FullTable, 0}, {Op::Ink, 0}}},
    {{"QOROptRGBtoGray", F("olrg"), true, {kCurves1D, kTable3D, kNone}},
     {{Op::Clamp, 0}, {Op::Scale256, 0}, {Op::Curves, 0}, {Op::Grid16, 0}, {Op::Table, 1}}},
    {{"QOROptRGBtoLab", F("orlx"), true, {kCurves1D, kTable3D, kNone}},
     {{Op::Clamp, 0}, {Op::Scale256, 0}, {Op::Curves, 0}, {Op::Grid25, 0}, {Op::Table, 1}}},
    {{"QOROptRGBtoRGB", F("olrr"), false, {kCurves1D, kTable3D, kNone}},
     {{Op::ClampGLSL, 0}, {Op::Scale256, 0}, {Op::Curves, 0}, {Op::Grid16, 0}, {Op::Table, 1}}},
    {{"QOROptRGBtoRGBOverRange", 0, true, {kCurves1D, kTable3D, kNone}},
     {{Op::OverRangeShaper, 0}, {Op::OverRangeTable, 1}}},
    {{"QOROptRGBtoXYZ", F("olrx"), false, {kCurves1D, kTable3D, kNone}},
     {{Op::Scale256, 0},
      {Op::Curves, 0},
      {Op::Grid25, 0},
      {Op::Table, 1},
      {Op::LabDecode, 0},
      {Op::LabToXYZ, 0}}},
    {{"QOROptXYZtoCMYK", F("olxc"), false, {kTable3D, kNone, kNone}},
     {{Op::XYZToLab, 0}, {Op::Grid25, 0}, {Op::FullTable, 0}, {Op::Ink, 0}}},
    {{"QOROptXYZtoMatrixRGB", F("omxr"), false, {kMatrix, kCurves1D, kNone}},
     {{Op::Matrix, 0}, {Op::ClampGLSL, 0}, {Op::Scale2048, 0}, {Op::Curves, 1}}},
    {{"QOROptXYZtoRGB", F("olxr"), false, {kTable3D, kCurves1D, kNone}},
     {{Op::XYZToLab, 0}, {Op::Grid25, 0}, {Op::Table, 0}, {Op::Scale256, 0}, {Op::Curves, 1}}},
    {{"QORStdLabToXYZ", F("slxx"), true, {kNone, kNone, kNone}},
     {{Op::Clamp, 0}, {Op::LabDecode, 0}, {Op::LabToXYZ, 0}}},
    {{"QOROptLabGamut", F("lgam"), true, {kTable3D, kNone, kNone}}, {}},
    {{"QOROptRGBGamut", F("rgam"), true, {kTable3D, kNone, kNone}}, {}},
    {{"QOROptCMYKGamut", F("cgam"), true, {kTable3D, kNone, kNone}}, {}},
};
// Catches a missing or extra row, but not two rows in the wrong order, which would give a class
// another one's text.
static_assert(sizeof kClasses / sizeof kClasses[0] == static_cast<size_t>(QORShaderClass::Count));

// The gamut tests' texts are templates with the function name in every "%s".
const char* const kLabGamutTemplate[] = {
    "uniform sampler3D %sTable;\n", "void %s(inout vec4 color)\n", "{\n",
    "\tcolor.rgb = clamp (color.rgb, 0.0, 1.0);\n", "\tcolor.rgb = (0.5 + 32.0 * color.rgb) / 64.0;\n",
    "\tcolor.rgb = texture3D (%sTable, color.rgb).rgb;\n",
    "\tcolor.rgb = color.r >= 128.0 / 255.0 ? vec3 (1.0) : vec3 (0.0);\n", "}\n", nullptr};
// 31 / 32 places the input on the centres of a 32-node grid: 0 reads at 0.5 / 32 and 1 at 31.5 /
// 32. The last step turns the sample into pure white from 128 / 255 upward and black below.
const char* const kRGBGamutTemplate[] = {
    "uniform sampler3D %sTable;\n", "void %s(inout vec4 color)\n", "{\n",
    "\tcolor.rgb = clamp (color.rgb, 0.0, 1.0);\n", "\tcolor.rgb = (0.5 + 31.0 * color.rgb) / 32.0;\n",
    "\tcolor.rgb = texture3D(%sTable, color.rgb).rgb;\n",
    "\tcolor.rgb = color.r >= 128.0 / 255.0 ? vec3 (1.0) : vec3 (0.0);\n", "}\n", nullptr};
// The fourth ink is interpolated by hand, as a 3D texture has three axes: 16 slabs of 16 layers
// are stacked along the third. For alpha 0.5, val is 7.5, so slabs 7 and 8 are mixed half and
// half; with blue at 1 they are read at 127.5 / 256 and 143.5 / 256. At alpha 1 the second read
// falls past the last slab, but its weight is 0.
const char* const kCMYKGamutTemplate[] = {"uniform sampler3D %sTable;\n",
                                          "void %s(inout vec4 color)\n",
                                          "{\n",
                                          "\tfloat val = color.a * 15.0;\n",
                                          "\tfloat idx = floor (val);\n",
                                          "\tfloat frc = val - idx;\n",
                                          "\tvec2 rg = (0.5 + 15.0 * color.rg) / 16.0;\n",
                                          "\tfloat b0 = (0.5 + 15.0 * color.b + 16.0 * idx) / 256.0;\n",
                                          "\tfloat b1 = b0 + 16.0 / 256.0;\n",
                                          "\tvec4 k0 = vec4 (rg, b0, 0.0);\n",
                                          "\tvec4 k1 = vec4 (rg, b1, 0.0);\n",
                                          "\tk0 = texture3D (%sTable, k0.rgb);\n",
                                          "\tk1 = texture3D (%sTable, k1.rgb);\n",
                                          "\tcolor = mix (k0, k1, frc);\n",
                                          "\tcolor = color.r >= 128.0 / 255.0 ? vec4 (1.0) : vec4 (0.0);\n",
                                          "}\n",
                                          nullptr};

// Each line with the name (at most 64 characters) for every "%s".
void WriteTemplate(const char* const* lines, const char* name, QORShaderText& text) {
  // The list ends at a null pointer, so each template needs one as its last entry.
  for (; *lines != nullptr; ++lines) {
    const char* line = *lines;
    // Copies the text up to each placeholder, then the name, and goes on two characters later,
    // past the "%s". Neither line nor name is used as a format string, so other percent signs
    // would pass through as they are.
    for (const char* hole; (hole = std::strstr(line, "%s")) != nullptr; line = hole + 2) {
      text.Append(line, static_cast<size_t>(hole - line));
      text.Append(name, kQORShaderNameLimit);
    }
    text.Append(line);
  }
}

// Evaluates an eight-knot curve over the input range -1 to 6, blending neighbouring knots with
// arithmetic. Input 0.25 shifts to 1.25, giving knot 1 and fraction 0.25: texels are read at 1.5 /
// 8 and 2.5 / 8 and mixed one quarter of the way. At the upper end, 6 becomes 7 with fraction 0,
// so the second read, past the last texel, has no weight.
void WriteOverRangeShaper(QORShaderPieces& pieces, const QORShaderParamNames& curves) {
  QORShaderText& text = pieces.Text();
  text.Line("\tcolor.rgb = clamp (color.rgb, -1.0, 6.0) + 1.0;\n", "\tvec4 idx = floor (color);\n",
            "\tvec4 frc = color - idx;\n", "\tvec4 color0 = (idx + 0.5) / 8.0;\n",
            "\tvec4 color1 = (idx + 1.5) / 8.0;\n");
  // Each channel has its own position on the curve, so it takes its own lookup and keeps only its
  // own component.
  for (const char* knot : {"color0", "color1"})
    for (const char* c : {"r", "g", "b"}) text.Line("\t", knot, ".", c, " = texture1D (", curves.lookup, ", ", knot, ".", c, ").", c, ";\n");
  // Only the three colour components are written back; alpha passes unchanged.
  text.Append("\tcolor.rgb = mix (color0.rgb, color1.rgb, frc.rgb);\n");
}

// The order of the steps is the order of operations on the pixel.
void WriteBody(const ClassText& c, QORShaderPieces& pieces, const QORShaderParamNames* names) {
  const bool glsl = pieces.Language().code == kQORShaderGLSL;
  for (const Step& s : c.body) {
    // Bound for every step, including those without a parameter, which is why their index still
    // has to be a valid one.
    const QORShaderParamNames& p = names[s.param];
    switch (s.op) {
      case Op::End: return;
      case Op::Clamp: pieces.Clamp(); break;
      case Op::ClampGLSL:
        if (glsl) pieces.Clamp();
        break;
      case Op::Scale256: pieces.Scale256(); break;
      case Op::Scale2048: pieces.Scale2048(); break;
      // Texel centres of a 256-entry curve: 0 goes to 0.5 / 256 and 1 to 255.5 / 256.
      case Op::ScaleAll256: pieces.Text().Append("\tcolor = (0.5 + 255.0 * color) / 256.0;\n"); break;
      case Op::Grid16: pieces.Grid16(); break;
      case Op::Grid25: pieces.Grid25(); break;
      case Op::Curves: pieces.Curves(p); break;
      case Op::CurveAlpha: pieces.CurveAlpha(p); break;
      // Looks up with red alone and spreads the texel's three components over the output, so one
      // gray value yields a full colour.
      case Op::GrayCurve:
        pieces.Text().Line("\tcolor.rgb = ", pieces.Language().lookup1D, " (", p.lookup, ", color.r).rgb;\n");
        break;
      case Op::Table: pieces.Table(p); break;
      case Op::FullTable: pieces.FullTable(p); break;
      case Op::Ink: pieces.InkComplement(); break;
      case Op::Matrix: pieces.Matrix(p); break;
      case Op::LabDecode: pieces.LabDecode(); break;
      case Op::LabToXYZ: pieces.LabToXYZ(); break;
      case Op::XYZToLab: pieces.XYZToLab(); break;
      case Op::FourInput16: pieces.FourInput16(p); break;
      case Op::FourInput9: pieces.FourInput9(p, false); break;
      case Op::FourInput9Swizzled: pieces.FourInput9(p, true); break;
      case Op::OverRangeShaper: WriteOverRangeShaper(pieces, p); break;
      case Op::OverRangeTable:
        // The shaper's output is moved onto the texel centres of a 32-node grid, 1 landing at 31.5
        // / 32, instead of using the 16-node step of the ordinary RGB to RGB row.
        pieces.Text().Append("\tcolor.rgb = (0.5 + 31.0 * color.rgb) / 32.0;\n");
        pieces.Table(p);
        break;
    }
  }
}

}  // namespace

// Indexes the table without a range check; the id must lie below Count.
const QORShaderClassInfo& ShaderClassInfo(QORShaderClass id) noexcept { return kClasses[static_cast<size_t>(id)].info; }

// Builds the name from the class prefix and the shader's serial number, so two shaders of one
// class get different function names. Arguments are checked before anything is written.
void ShaderFunctionNameOf(QORShaderClass id, uint32_t language, uint32_t serial, char* name, uint32_t capacity) {
  const QORShaderClassInfo& info = ShaderClassInfo(id);
  if (name == nullptr || capacity == 0) ThrowQORError(QOR_ERR_PARM);
  // A GLSL-only class refuses the other languages here, whereas WriteShaderSource falls back to
  // GLSL for it.
  if (info.glslOnly && language != kQORShaderGLSL) ThrowQORError(QOR_ERR_PARM);
  FormatNameNumber(name, capacity, info.prefix, serial);
}

// Appends the text to the caller's builder. The gamut classes and the over-range matrix class must
// leave in the switch: their rows have empty bodies, and the general path would give a function
// that does nothing.
void WriteShaderSource(QORShaderClass id, uint32_t language, const char* name, QORShaderText& text) {
  switch (id) {
    case QORShaderClass::LabGamut: WriteTemplate(kLabGamutTemplate, name, text); return;
    case QORShaderClass::RGBGamut: WriteTemplate(kRGBGamutTemplate, name, text); return;
    case QORShaderClass::CMYKGamut: WriteTemplate(kCMYKGamutTemplate, name, text); return;
    case QORShaderClass::MatrixRGBtoRGBOverRange: return;  // written from its curves
    default: break;
  }
  const ClassText& c = kClasses[static_cast<size_t>(id)];
  // GLSL-only classes take the GLSL rules whatever language was asked for.
  const QORShaderLanguage* policy = FindShaderLanguage(c.info.glslOnly ? kQORShaderGLSL : language);
  // An unknown language adds no text and raises no error.
  if (policy == nullptr) return;
  // All three names are built, with an empty suffix for unused slots. Those names appear nowhere,
  // since an empty slot is neither declared nor read by a step.
  QORShaderParamNames names[3] = {{*policy, name, c.info.params[0].suffix ? c.info.params[0].suffix : ""},
                                  {*policy, name, c.info.params[1].suffix ? c.info.params[1].suffix : ""},
                                  {*policy, name, c.info.params[2].suffix ? c.info.params[2].suffix : ""}};
  QORShaderPieces pieces(text, *policy);
  // Declarations follow the order of the row's params and come before Head, which starts the
  // function itself.
  for (size_t i = 0; i < 3; ++i) {
    switch (c.info.params[i].kind) {
      case Kind::Texture1D: pieces.Declare1D(names[i]); break;
      case Kind::Texture3D: pieces.Declare3D(names[i]); break;
      case Kind::Matrix: pieces.DeclareMatrix(names[i]); break;
      case Kind::None: break;
    }
  }
  pieces.Head(name);
  WriteBody(c, pieces, names);
  pieces.End();
}

// The pointer returned is the one stored in outText, not a second reference, so the caller
// releases the string once.
QORString* ShaderSourceOf(QORShaderClass id, QORGlobals* engine, uint32_t language, const char* name,
                          QORString** outText, uint32_t* outCount) {
  // Set before the checks, so the count is 1 even when the call then fails on its arguments.
  if (outCount != nullptr) *outCount = 1;
  if (outText == nullptr || name == nullptr) ThrowQORError(QOR_ERR_PARM);
  char buffer[4096];
  QORShaderText text(buffer, sizeof buffer);
  WriteShaderSource(id, language, name, text);
  *outText = QORString::Make(engine, text.Text(), nullptr);
  return *outText;
}
