// Shader texts of the optimized classes: the complete examples byte for byte, the language
// differences that matter (clamp, alpha, samplers, the matrix product), names and serials,
// and the over-range matrix text written from its curves.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "optimized/over_range_matrix_shader.h"
#include "optimized/shader_classes.h"
#include "qor/errors.h"
#include "raised_code.h"
#include "temp_dir.h"
#include "transform/shader_text.h"

namespace {

// Turns shader classes and curve blocks into source text and checks that text, either as a
// complete string or by looking for pieces in it. Text and OverRange each hand a fixed buffer to
// the writer under test and return the result as a string, so the tests work on plain values.
// LinearBlock supplies a neutral curve set, and the edge cases change a few entries of it to see
// which shader lines appear or vanish. The last test also changes the process locale and puts it
// back before it checks the result.
std::string Text(QORShaderClass id, uint32_t language, const char* name) {
  char buffer[4096];
  QORShaderText text(buffer, sizeof buffer);
  WriteShaderSource(id, language, name, text);
  return text.Text();
}

// The buffer is static and reused by the next call, but the returned string is a copy, so earlier
// results stay valid. The name prefixes the uniforms, which is why the default gives FMatrix and
// FOutCurves in the expected pieces.
std::string OverRange(const QORFloatCurvesMatrixCurvesBlock& block, const char* name = "F") {
  static char buffer[8192];
  QORShaderText text(buffer, sizeof buffer);
  WriteOverRangeMatrixShader(block, name, text);
  return text.Text();
}

// Kind 1 with exponent 1 on both sides: no curve lines at all.
QORFloatCurvesMatrixCurvesBlock LinearBlock() {
  QORFloatCurvesMatrixCurvesBlock b{};
  for (QORFloatCurveSet* set : {&b.input, &b.output})
    for (int c = 0; c < 3; ++c) {
      // Raising to the power 1 changes nothing, so a stage with this setting in all three channels
      // can be left out of the shader.
      set->types[c] = 1;
      set->parameters[c][0] = 1.0f;
    }
  return b;
}

bool Contains(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

}  // namespace

TEST(ShaderText, CompleteExamples) {
  // The scale puts inputs on texel centres: 0 gives 0.5 / 32, the centre of texel 0, and 1 gives
  // 24.5 / 32, the centre of texel 24. So 25 of the 32 texels per axis carry the table. The lookup
  // fills all four channels, which are then inverted together.
  EXPECT_EQ(Text(QORShaderClass::RGBtoCMYK, kQORShaderHLSL, "QOROptRGBtoCMYK12"),
            "uniform texture QOROptRGBtoCMYK12Table;\n"
            "sampler QOROptRGBtoCMYK12TableSampler = sampler_state\n"
            "{\n"
            "\tTexture = <QOROptRGBtoCMYK12Table>;\n"
            "\tAddressU = CLAMP;\n"
            "\tAddressV = CLAMP;\n"
            "\tAddressW = CLAMP;\n"
            "\tMinFilter = LINEAR;\n"
            "\tMagFilter = LINEAR;\n"
            "};\n"
            "void QOROptRGBtoCMYK12 (inout float4 color)\n"
            "{\n"
            "\tcolor.rgb = (0.5 + 24.0 * color.rgb) / 32.0;\n"
            "\tcolor = tex3D (QOROptRGBtoCMYK12TableSampler, color.rgb);\n"
            "\tcolor = 1.0 - color;\n"
            "}\n");
  // Two curve sizes appear: 256 entries before the matrix and 2048 after it. Each lookup maps 0
  // and 1 to the centres of the first and last entry, for example 0.5 / 2048 and 2047.5 / 2048.
  EXPECT_EQ(Text(QORShaderClass::MatrixRGBtoRGB, kQORShaderGLSL, "QOROptMatrixRGBtoRGB3"),
            "uniform sampler1D QOROptMatrixRGBtoRGB3InCurves;\n"
            "uniform mat3 QOROptMatrixRGBtoRGB3Matrix;\n"
            "uniform sampler1D QOROptMatrixRGBtoRGB3OutCurves;\n"
            "void QOROptMatrixRGBtoRGB3 (inout vec4 color)\n"
            "{\n"
            "\tcolor.rgb = clamp (color.rgb, 0.0, 1.0);\n"
            "\tcolor.rgb = (0.5 + 255.0 * color.rgb) / 256.0;\n"
            "\tcolor.r = texture1D (QOROptMatrixRGBtoRGB3InCurves, color.r).r;\n"
            "\tcolor.g = texture1D (QOROptMatrixRGBtoRGB3InCurves, color.g).g;\n"
            "\tcolor.b = texture1D (QOROptMatrixRGBtoRGB3InCurves, color.b).b;\n"
            "\tcolor.rgb = QOROptMatrixRGBtoRGB3Matrix * color.rgb;\n"
            "\tcolor.rgb = (0.5 + 2047.0 * color.rgb) / 2048.0;\n"
            "\tcolor.r = texture1D (QOROptMatrixRGBtoRGB3OutCurves, color.r).r;\n"
            "\tcolor.g = texture1D (QOROptMatrixRGBtoRGB3OutCurves, color.g).g;\n"
            "\tcolor.b = texture1D (QOROptMatrixRGBtoRGB3OutCurves, color.b).b;\n"
            "}\n");
  // The table's red value is cut at 128 / 255 inclusive, so the output is pure white or pure
  // black. This class writes no space between the function name and its parenthesis, and the
  // comparison is exact to that level.
  EXPECT_EQ(Text(QORShaderClass::RGBGamut, kQORShaderGLSL, "QOROptRGBGamut4"),
            "uniform sampler3D QOROptRGBGamut4Table;\n"
            "void QOROptRGBGamut4(inout vec4 color)\n"
            "{\n"
            "\tcolor.rgb = clamp (color.rgb, 0.0, 1.0);\n"
            "\tcolor.rgb = (0.5 + 31.0 * color.rgb) / 32.0;\n"
            "\tcolor.rgb = texture3D(QOROptRGBGamut4Table, color.rgb).rgb;\n"
            "\tcolor.rgb = color.r >= 128.0 / 255.0 ? vec3 (1.0) : vec3 (0.0);\n"
            "}\n");
}

// The longest Cg text and an HLSL text with two 1-D samplers and a matrix, whole.
TEST(ShaderText, CgAndHLSLGolden) {
  // Shared tail of the Lab to XYZ step. The two branches meet at the break: (6/29) cubed is
  // 216/24389, and 108/841 * (6/29 - 4/29) is 216/24389 as well, so changing one constant alone
  // would open a jump in the curve.
  std::string labToXYZ = "\tfloat3 xyz;\n\txyz.r = color.r + color.g;\n\txyz.g = color.r;\n\txyz.b = color.r - color.b;\n"
                         "\tfloat brk = 6.0 / 29.0;\n\tfloat scale = 108.0 / 841.0;\n\tfloat offset = 4.0 / 29.0;\n";
  for (const char* c : {"r", "g", "b"})
    labToXYZ += std::string("\tif (xyz.") + c + " >= brk)\n\t\tcolor." + c + " = pow (xyz." + c + ", 3.0);\n\telse\n\t\tcolor." +
                c + " = scale * (xyz." + c + " - offset);\n";
  // Four inputs go through a 3-D texture by stacking nine slices of nine texels along its third
  // axis, one slice per K step. K = 0.5 gives val 4, idx 4 and frc 0, so b0 starts at 36.5 / 128.
  // At K = 1, idx is 8 and b1 reaches 89.5 / 128 at most, still inside the texture and weighted 0.
  // White, with L = 1, becomes 116 / 116 = 1 before the shared tail.
  EXPECT_EQ(Text(QORShaderClass::CMYKtoXYZ, kQORShaderCg, "F0"),
            "uniform sampler1D F0Curves;\n"
            "uniform sampler3D F0Table;\n"
            "void F0 (inout float4 color)\n"
            "{\n"
            "\tcolor = (0.5 + 255.0 * color) / 256.0;\n"
            "\tcolor.r = tex1D (F0Curves, color.r).r;\n"
            "\tcolor.g = tex1D (F0Curves, color.g).g;\n"
            "\tcolor.b = tex1D (F0Curves, color.b).b;\n"
            "\tcolor.a = tex1D (F0Curves, color.a).a;\n"
            "\tfloat val = color.a * 8.0;\n"
            "\tfloat idx = floor (val);\n"
            "\tfloat frc = val - idx;\n"
            "\tfloat2 rg = (0.5 + 8.0 * color.rg) / 16.0;\n"
            "\tfloat b0 = (0.5 + 8.0 * color.b + 9.0 * idx) / 128.0;\n"
            "\tfloat b1 = b0 + 9.0 / 128.0;\n"
            "\tfloat3 k0 = float3 (rg, b0);\n"
            "\tfloat3 k1 = float3 (rg, b1);\n"
            "\tk0 = tex3D (F0Table, k0).rgb;\n"
            "\tk1 = tex3D (F0Table, k1).rgb;\n"
            "\tcolor = float4 (lerp (k0, k1, frc), 1.0);\n"
            "\tcolor.r = (color.r * 100.0 + 16.0) / 116.0;\n"
            "\tcolor.g = (255.0 * color.g - 128.0) / 500.0;\n"
            "\tcolor.b = (255.0 * color.b - 128.0) / 200.0;\n" +
                labToXYZ + "}\n");
  // HLSL effects need a texture and a separate sampler state for each table. Lookups must
  // therefore name the sampler with its suffix, while the uniform keeps the plain name.
  const auto sampler1D = [](const std::string& name) {
    return "uniform texture " + name + ";\nsampler " + name + "Sampler = sampler_state\n{\n\tTexture = <" + name +
           ">;\n\tAddressU = CLAMP;\n\tAddressV = CLAMP;\n\tMinFilter = LINEAR;\n\tMagFilter = LINEAR;\n};\n";
  };
  // One texture holds three curves: each channel is looked up with its own value and reads back
  // its own component.
  const auto curves = [](const std::string& sampler) {
    std::string t;
    for (const char* c : {"r", "g", "b"})
      t += std::string("\tcolor.") + c + " = tex1D (" + sampler + ", color." + c + ")." + c + ";\n";
    return t;
  };
  // The matrix uniform stands between the two sampler blocks, so the order of declarations is
  // checked along with the body.
  EXPECT_EQ(Text(QORShaderClass::MatrixRGBtoRGB, kQORShaderHLSL, "M1"),
            sampler1D("M1InCurves") + "uniform float3x3 M1Matrix;\n" + sampler1D("M1OutCurves") +
                "void M1 (inout float4 color)\n{\n\tcolor.rgb = (0.5 + 255.0 * color.rgb) / 256.0;\n" +
                curves("M1InCurvesSampler") + "\tcolor.rgb = mul (M1Matrix, color.rgb);\n" +
                "\tcolor.rgb = (0.5 + 2047.0 * color.rgb) / 2048.0;\n" + curves("M1OutCurvesSampler") + "}\n");
}

// Cg and HLSL differ from GLSL where the languages differ, and only there.
TEST(ShaderText, LanguageDifferences) {
  const struct {
    QORShaderClass id;
    uint32_t language;
    // Most pieces carry the leading tab and the line end, so they match a whole shader line and
    // not a fragment of a longer one. The search is case-sensitive: "clamp" does not match the
    // CLAMP address modes of an HLSL sampler.
    const char* piece;
    bool present;
  } cases[] = {
      {QORShaderClass::CMYKtoRGB, kQORShaderGLSL, "\tcolor.rgb = mix (k0, k1, frc);\n", true},
      {QORShaderClass::CMYKtoRGB, kQORShaderCg, "\tcolor = float4 (lerp (k0, k1, frc), 1.0);\n", true},
      {QORShaderClass::CMYKtoRGB, kQORShaderGLSL, "\tk0 = texture3D (F0Table, k0).rgb;\n", true},
      {QORShaderClass::CMYKtoXYZ, kQORShaderGLSL, "\tk0 = texture3D (F0Table, k0.rgb).rgb;\n", true},
      {QORShaderClass::CMYKtoXYZ, kQORShaderHLSL, "\tk0 = tex3D (F0TableSampler, k0).rgb;\n", true},
      {QORShaderClass::CMYKtoXYZ, kQORShaderCg, "\tcolor.a = tex1D (F0Curves, color.a).a;\n", true},
      {QORShaderClass::CMYKtoXYZ, kQORShaderHLSL, "\tfloat3 xyz;\n", true},
      {QORShaderClass::CMYKtoCMYK, kQORShaderCg, "\tfloat4 k0 = float4 (rg, b0, 0.0);\n", true},
      {QORShaderClass::CMYKtoCMYK, kQORShaderGLSL, "\tk1 = texture3D (F0Table, k1.rgb);\n", true},
      {QORShaderClass::RGBtoRGB, kQORShaderGLSL, "\tcolor.rgb = clamp (color.rgb, 0.0, 1.0);\n", true},
      {QORShaderClass::RGBtoRGB, kQORShaderCg, "clamp", false},
      {QORShaderClass::XYZtoMatrixRGB, kQORShaderHLSL, "clamp", false},
      {QORShaderClass::XYZtoCMYK, kQORShaderGLSL, "\tvec3 xyz;\n", true},
      {QORShaderClass::XYZtoRGB, kQORShaderCg, "\tfloat3 xyz;\n", true},
      // A float3x3 times a float3 is component-wise in Cg and HLSL: the product is mul.
      {QORShaderClass::MatrixRGBtoXYZ, kQORShaderCg, "\tcolor.rgb = mul (F0Matrix, color.rgb);\n", true},
      {QORShaderClass::XYZtoMatrixRGB, kQORShaderHLSL, "\tcolor.rgb = mul (F0Matrix, color.rgb);\n", true},
      {QORShaderClass::XYZtoMatrixRGB, kQORShaderHLSL, "uniform float3x3 F0Matrix;\n", true},
      {QORShaderClass::MatrixRGBtoXYZ, kQORShaderGLSL, "\tcolor.rgb = F0Matrix * color.rgb;\n", true},
      // A 1-D texture has no third address line in an HLSL effect.
      {QORShaderClass::GrayToXYZ, kQORShaderHLSL, "uniform sampler1D F0Curves;\n", true},
      {QORShaderClass::MatrixRGBtoXYZ, kQORShaderHLSL, "AddressW", false},
  };
  // The function is named F0 in each case, which is what the pieces expect, and a failure prints
  // the full shader text.
  for (const auto& c : cases)
    EXPECT_EQ(Contains(Text(c.id, c.language, "F0"), c.piece), c.present)
        << static_cast<int>(c.id) << " " << c.piece << "\n"
        << Text(c.id, c.language, "F0");
}

TEST(ShaderText, LanguagesAndNames) {
  // An unknown language yields empty text here and no error, unlike the name lookup below, which
  // raises one for a language its class lacks.
  EXPECT_EQ(Text(QORShaderClass::XYZtoCMYK, FourCC("xxxx"), "F"), "");
  // A GLSL-only class writes GLSL whatever it is given.
  EXPECT_EQ(Text(QORShaderClass::LabToRGB, kQORShaderHLSL, "F"), Text(QORShaderClass::LabToRGB, kQORShaderGLSL, "F"));
  // The longest name below has 39 characters, so 64 bytes leave room for it and its terminator.
  char name[64];
  // The serial is 2 to the power 31, which would print with a minus sign if it were formatted as a
  // signed number. The unknown language does not matter to the name of this class.
  ShaderFunctionNameOf(QORShaderClass::RGBtoRGB, FourCC("xxxx"), 2147483648u, name, sizeof name);
  EXPECT_STREQ(name, "QOROptRGBtoRGB2147483648");
  ShaderFunctionNameOf(QORShaderClass::StandardLabToXYZ, kQORShaderGLSL, 1, name, sizeof name);
  EXPECT_STREQ(name, "QORStdLabToXYZ1");
  ShaderFunctionNameOf(QORShaderClass::MatrixRGBtoRGBOverRange, kQORShaderGLSL, 4294967295u, name, sizeof name);
  EXPECT_STREQ(name, "QOROptMatrixRGBtoRGBOverRange4294967295");
  // Asking for a name is stricter than writing the source: these classes refuse Cg and HLSL here,
  // although LabToRGB writes its GLSL text when given HLSL.
  for (QORShaderClass id : {QORShaderClass::LabToRGB, QORShaderClass::LabGamut, QORShaderClass::RGBtoRGBOverRange})
    for (uint32_t language : {kQORShaderCg, kQORShaderHLSL})
      EXPECT_EQ(CodeOf([&] { ShaderFunctionNameOf(id, language, 1, name, sizeof name); }), QOR_ERR_PARM);
  EXPECT_EQ(ShaderClassInfo(QORShaderClass::RGBtoRGBOverRange).family, 0u);
  EXPECT_EQ(ShaderClassInfo(QORShaderClass::RGBtoLab).family, FourCC("orlx"));
}

TEST(ShaderText, OverRangeMatrixExample) {
  QORFloatCurvesMatrixCurvesBlock b{};
  for (int c = 0; c < 3; ++c) {
    b.input.types[c] = 4;
    // In order: exponent, scale, offset, slope of the linear part, and break point. The two parts
    // meet at the break: 0.077399 * 0.04045 is about 0.00313, and so is (0.947867 * 0.04045 +
    // 0.052133) to the power 2.4.
    const float p[8] = {2.4f, 0.947867f, 0.052133f, 0.077399f, 0.04045f, 0, 0, 0};
    std::copy(p, p + 8, b.input.parameters[c]);
    b.output.types[c] = 1;
    b.output.parameters[c][0] = 0.454545f;
  }
  std::string expected =
      "uniform mat3 QOROptMatrixRGBtoRGBOverRange5Matrix;\n"
      "void QOROptMatrixRGBtoRGBOverRange5 (inout vec4 color)\n"
      "{\n";
  const char* channels[] = {"r", "g", "b"};
  for (int i = 0; i < 3; ++i) {
    const std::string v = "input" + std::to_string(i), ch = std::string("color.") + channels[i];
    // The curve is applied to the absolute value and the sign is put back, so negative colors
    // mirror the positive ones: -0.5 becomes 0.5, then about 0.214, then -0.214. It also keeps the
    // base of pow from going negative, where GLSL leaves the result undefined.
    expected += "\tfloat " + v + " = abs (" + ch + ");\n\tif (" + v + " >= 0.040450)\n\t\t" + v + " = pow (0.947867 * " +
                v + " + 0.052133, 2.400000);\n\telse\n\t\t" + v + " = 0.077399 * " + v + ";\n\t" + ch + " = sign (" + ch +
                ") * " + v + ";\n";
  }
  // Equal exponents in all three channels let the output stage be one vector pow. Multiplying by
  // os first makes the base non-negative, and multiplying again restores the sign.
  expected +=
      "\tcolor.rgb = QOROptMatrixRGBtoRGBOverRange5Matrix * color.rgb;\n"
      "\tvec3 os = sign (color.rgb);\n"
      "\tcolor.rgb = os * pow (os * color.rgb, vec3 (0.454545, 0.454545, 0.454545));\n"
      "}\n";
  EXPECT_EQ(OverRange(b, "QOROptMatrixRGBtoRGBOverRange5"), expected);
}

TEST(ShaderText, OverRangeMatrixEdgeCases) {
  {
    // Both curve stages drop out and the matrix line stays, even though the block's own matrix is
    // not filled in: its 3x3 part reaches the shader as a uniform and not as printed numbers.
    const std::string t = OverRange(LinearBlock());
    EXPECT_EQ(t, "uniform mat3 FMatrix;\nvoid F (inout vec4 color)\n{\n\tcolor.rgb = FMatrix * color.rgb;\n}\n");
  }
  {
    auto b = LinearBlock();
    b.input.parameters[0][0] = b.input.parameters[1][0] = 2.2f;
    // One differing exponent is enough to give up the vector form for the whole input stage,
    // including red and green, which still agree.
    b.input.parameters[2][0] = 2.4f;
    const std::string t = OverRange(b);
    EXPECT_TRUE(Contains(t, "\tcolor.r = sign (color.r) * pow (sign (color.r) * color.r, 2.200000);\n")) << t;
    EXPECT_TRUE(Contains(t, "\tcolor.b = sign (color.b) * pow (sign (color.b) * color.b, 2.400000);\n")) << t;
    EXPECT_FALSE(Contains(t, "vec3 is")) << t;
  }
  {
    // Kind 4 with p4 printed as zero: no linear branch; tiny p2 dropped like 0; -0.0000001 kept.
    auto b = LinearBlock();
    b.input.types[0] = 4;
    // Numbers are printed with six decimals, so 0.0000004 and 0.0000001 both come out as 0.000000.
    // With the break gone, the slope 0.5 has no branch to appear in.
    const float p[8] = {2.4f, 1.0f, 0.0000004f, 0.5f, 0.0000001f, 0, 0, 0};
    std::copy(p, p + 8, b.input.parameters[0]);
    b.input.types[1] = 4;
    // The offset prints as -0.000000 and its term stays. The break of 0.25 keeps the linear
    // branch, but with slope 0 that branch is a plain constant.
    const float q[8] = {2.0f, 1.0f, -0.0000001f, 0, 0.25f, 0, 0, 0};
    std::copy(q, q + 8, b.input.parameters[1]);
    const std::string t = OverRange(b);
    EXPECT_TRUE(Contains(t, "\tinput0 = pow (1.000000 * input0, 2.400000);\n")) << t;
    EXPECT_TRUE(Contains(t, "pow (1.000000 * input1 + -0.000000, 2.000000)")) << t;
    EXPECT_TRUE(Contains(t, "\t\tinput1 = 0.000000;\n")) << t;
    // Kind 1 in the per-channel path is never dropped, even with exponent 1.
    EXPECT_TRUE(Contains(t, "\tcolor.b = sign (color.b) * pow (sign (color.b) * color.b, 1.000000);\n")) << t;
  }
  {
    // Kind 3 with a mirror value; kind 5 mirrors twice sample 0, or by sign when it is 0.
    auto b = LinearBlock();
    b.output.types[0] = 3;
    // The last entry is the constant that negative input is mirrored about. For red -0.5 the curve
    // gives 0.25 + 0.1 = 0.35 and the result is 0.2 - 0.35 = -0.15. As 0.2 is twice the curve's
    // value at 0, both sides meet there at 0.1.
    const float p[8] = {2.0f, 1.0f, 0, 0.1f, 0, 0, 0, 0.2f};
    std::copy(p, p + 8, b.output.parameters[0]);
    b.output.types[1] = 5;
    // A sampled curve that starts at 0.25 is mirrored about 0.5, so at zero both sides give 0.25.
    // Blue keeps a first sample of 0, where restoring the sign does the same job.
    b.output.samples[1][0] = 0.25f;
    b.output.types[2] = 5;
    const std::string t = OverRange(b);
    EXPECT_TRUE(Contains(t, "\toutput0 = pow (max (0.0, 1.000000 * output0), 2.000000) + 0.100000;\n")) << t;
    EXPECT_TRUE(Contains(t, "\t\tcolor.r = 0.200000 - output0;\n")) << t;
    EXPECT_TRUE(Contains(t, "\tfloat outg = abs (color.g) * 2047.0;\n")) << t;
    EXPECT_TRUE(Contains(t, "\toutg = texture1D (FOutCurves, outg).g;\n")) << t;
    EXPECT_TRUE(Contains(t, "\t\tcolor.g = 0.500000 - outg;\n")) << t;
    EXPECT_TRUE(Contains(t, "\tcolor.b = sign (color.b) * outb;\n")) << t;
    EXPECT_TRUE(Contains(t, "uniform sampler1D FOutCurves;\n")) << t;
    // Just the output side has sampled curves, so no input texture may be declared.
    EXPECT_FALSE(Contains(t, "InCurves")) << t;
  }
  {
    auto b = LinearBlock();
    // Negative zero counts as no offset, so the addition is left out. The linear block produces no
    // other "vec3 (", which makes the short search string enough.
    b.matrix[11] = -0.0f;
    EXPECT_FALSE(Contains(OverRange(b), "vec3 ("));
    // Entry 11 is the blue offset. Once one offset is non-zero the whole vector is written, zeros
    // included.
    b.matrix[11] = 0.001f;
    EXPECT_TRUE(Contains(OverRange(b), "\tcolor.rgb = color.rgb + vec3 (0.000000, 0.000000, 0.001000);\n"));
  }
}

// Numbers never go through the C locale, and a number no shader can read is refused.
TEST(ShaderText, NumbersIgnoreTheLocaleAndRefuseNonFinite) {
  {
    auto b = LinearBlock();
    b.input.types[0] = 4;
    b.input.parameters[0][0] = NAN;
    EXPECT_EQ(CodeOf([&] { OverRange(b); }), QOR_ERR_PARM);
    b.input.parameters[0][0] = INFINITY;
    EXPECT_EQ(CodeOf([&] { OverRange(b); }), QOR_ERR_PARM);
    // The exponent is finite again, so the refusal that follows can come from the matrix entry
    // alone.
    b.input.parameters[0][0] = 2.0f;
    b.matrix[3] = -INFINITY;
    EXPECT_EQ(CodeOf([&] { OverRange(b); }), QOR_ERR_PARM);
  }
  // A locale with a decimal comma, compiled into the sandbox.
  TempDir dir;
  const std::string command = "localedef -i de_DE -f UTF-8 " + dir.Path() + "/de_DE.UTF-8 >/dev/null 2>&1";
  // A failing exit status alone does not skip the test: localedef may report a problem and still
  // have written the locale. The skip comes before the environment is touched, so there is nothing
  // to restore.
  if (std::system(command.c_str()) != 0 && !std::filesystem::exists(dir.File("de_DE.UTF-8")))
    GTEST_SKIP() << "SKIPPED: localedef cannot make a comma locale here";
  // The C library looks in LOCPATH when it loads a locale, so this has to precede setlocale.
  setenv("LOCPATH", dir.Path().c_str(), 1);
  ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
  char probe[32];
  // Proves that the comma locale is active. Without this the test could pass simply because the
  // locale had no effect.
  std::snprintf(probe, sizeof probe, "%.6f", 0.5);
  auto b = LinearBlock();
  b.input.parameters[0][0] = 2.2f;
  const std::string t = OverRange(b);
  // The shader text was made while the locale was active. The locale goes back before the checks,
  // so a failing one cannot leave it behind for later tests.
  std::setlocale(LC_NUMERIC, "C");
  unsetenv("LOCPATH");
  EXPECT_STREQ(probe, "0,500000") << "the locale did not take effect";
  EXPECT_TRUE(Contains(t, "2.200000")) << t;
  EXPECT_FALSE(Contains(t, "2,2")) << t;
}
