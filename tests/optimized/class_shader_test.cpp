// The shader operations of the optimized classes themselves: languages and names, the option
// bytes that choose the precision of two classes' textures, the HLSL effect layout and its
// D3D fields, and the placements of the 5.107 edge cases on real tables.
#include <gtest/gtest.h>

#include <vector>

#include "optimized/class_shader_parameters.h"
#include "optimized/optimized_classes.h"
#include "optimized/optimized_table_classes.h"
#include "optimized/shader_parameter_data.h"
#include "optimized_fixture.h"
#include "qor/errors.h"
#include "qor/shader.h"
#include "raised_code.h"
#include "runtime/qor_string.h"
#include "transform/shader_parameters.h"

namespace {

// desc.data points into the data vector's heap buffer. Returning a Described by value keeps that
// buffer, but a copy's desc.data would still point at the original's bytes, so the original has to
// outlive it.
struct Described {
  QORShaderParameterDesc desc;
  std::vector<uint8_t> data;
};

// The description and data of one parameter, the host's fields preset to 0xAB.
Described Describe(QORTransform* t, uint32_t language, uint32_t index) {
  // Works in two passes: ask the transform for the size, then let it fill a buffer of that size.
  // Texels it skips still read 0xCD, and descriptor fields it skips read 0xABABABAB.
  Described d;
  std::memset(&d.desc, 0xAB, sizeof d.desc);
  d.data.assign(t->ShaderParameterSize(language, index), 0xCD);
  // Set after the memset, which would overwrite the pointer, and after assign, which allocates the
  // buffer.
  d.desc.data = d.data.data();
  t->ShaderParameterData(language, "F", index, &d.desc);
  // The name arrives with a reference that the caller must release. Once it is dropped here, tests
  // must not read desc.name.
  reinterpret_cast<QORString*>(d.desc.name)->UnReference();
  return d;
}

}  // namespace

class ClassShaders : public OptimizedTest {};

TEST_F(ClassShaders, RGBtoRGBOptionBytesAndLayouts) {
  if (!Available(kTableRGB, kSRGB)) GTEST_SKIP();
  QORRef<QORTransform> exact(Exact(kTableRGB, kSRGB));
  QORRef<QORTransform> t(NewOptimizedRGBtoRGB(exact.Get(), 0));
  // An ASSERT, because the HLSL branch below dereferences the same cast without checking it.
  ASSERT_NE(dynamic_cast<QOROptimizedRGBtoRGB*>(t.Get()), nullptr);
  char name[64];
  // Sizes follow from 16 nodes per axis and four channels: 16 x 16 x 16 x 4 = 16384 bytes at 8
  // bits, and twice that, 32768, at 16 bits. The second row shows that the first option byte alone
  // does not widen the table.
  const struct {
    uint8_t ghqo, gftf;
    uint32_t language, tableBytes, tableType, tableFormat;
  } cases[] = {{0, 0, kQORShaderGLSL, 16384, 0x1401, 0x1907},
               {1, 0, kQORShaderGLSL, 16384, 0x1401, 0x1907},
               {1, 1, kQORShaderGLSL, 32768, 0x1403, 0x881B},
               {1, 1, kQORShaderCg, 32768, 0x1403, 0x881B},
               // 8-bit data for the HLSL effect, GL fields as for GL.
               {1, 1, kQORShaderHLSL, 16384, 0x1403, 0x881B}};
  for (const auto& c : cases) {
    // Must precede the size and data queries: they take no option bytes, yet their answers depend
    // on the ones passed here. All rows share one transform, so each row sets its own.
    t->ShaderFunctionName(c.language, 5, name, sizeof name, c.ghqo, c.gftf);
    EXPECT_STREQ(name, "QOROptRGBtoRGB5");
    EXPECT_EQ(t->ShaderParameterCount(c.language), 2u);
    EXPECT_EQ(t->ShaderParameterSize(c.language, 1), c.tableBytes);
    const Described table = Describe(t.Get(), c.language, 1);
    EXPECT_EQ(table.desc.glType, c.tableType);
    EXPECT_EQ(table.desc.glInternalFormat, c.tableFormat);
    EXPECT_EQ(table.desc.glMinFilter, 0x2601u) << "always linear";
    const Described curves = Describe(t.Get(), c.language, 0);
    if (c.language == kQORShaderHLSL) {
      // 256 entries x 4 channels x 1 byte.
      EXPECT_EQ(curves.data.size(), 1024u);
      EXPECT_EQ(curves.desc.d3dWidth, 256u);
      EXPECT_EQ(curves.desc.d3dHeight, 1u);
      EXPECT_EQ(curves.desc.d3dDepth, 0xABABABABu) << "a 1-D texture leaves the depth alone";
      EXPECT_EQ(curves.desc.d3dLevels, 1u);
      EXPECT_EQ(curves.desc.d3dUsage, 0u);
      EXPECT_EQ(curves.desc.d3dFormat, 21u);
      EXPECT_EQ(table.desc.d3dDepth, 16u);
      // B, G, R, A with 255 for the unused alpha.
      const auto* block = &dynamic_cast<QOROptimizedRGBtoRGB*>(t.Get())->TableRecord().block.kernel;
      // The last curve entry starts at byte 255 x 4 = 1020, so red is byte 1022 and blue byte
      // 1020.
      EXPECT_EQ(curves.data[255 * 4 + 2], Convert15To8(block->curves[0][255]));
      EXPECT_EQ(curves.data[255 * 4 + 0], Convert15To8(block->curves[2][255]));
      EXPECT_EQ(curves.data[3], 255);
      EXPECT_EQ(table.data[3], 255);
    } else {
      // 256 x 4 x 2 bytes: the curves stay 16-bit in the GL layouts even in the row where both
      // option bytes are 0.
      EXPECT_EQ(curves.data.size(), 2048u);
      EXPECT_EQ(curves.desc.d3dWidth, 0xABABABABu) << "GL layouts leave the D3D fields alone";
      EXPECT_EQ(curves.desc.glInternalFormat, 0x881Bu);
      EXPECT_EQ(curves.desc.glType, 0x1403u);
    }
  }
  EXPECT_EQ(CodeOf([&] { t->ShaderParameterSize(kQORShaderGLSL, 2); }), QOR_ERR_PARM);
  // Neither the fills nor the refused index may leave the tables loaded.
  EXPECT_EQ(t->LoadCount(), 0u);
}

// Partial and clamped placements of the 25-node tables, the 9-node CMYK fold and the
// complemented 16-node one.
TEST_F(ClassShaders, Placements) {
  if (!Available(kSRGB, "LD50") || !Available(kSRGB, kGSCMYK) || !Available(kGSCMYK, kPSCMYK)) GTEST_SKIP();
  // Address of a texel's first byte, with x running fastest, then y, then z. In a 32 x 32 layout
  // (25, 0, 0) is byte 100. Nothing is range-checked, and the pointer is valid only while the
  // Described lives.
  const auto texel = [](const Described& d, uint32_t x, uint32_t y, uint32_t z, uint32_t w, uint32_t h) {
    return &d.data[((uint64_t(z) * h + y) * w + x) * 4];
  };
  {
    QORRef<QORTransform> exact(Exact(kSRGB, "LD50"));
    QORRef<QORTransform> t(NewOptimizedRGBtoLab(exact.Get()));
    // The table is parameter 1 in this class, but parameter 0 in the three blocks below.
    const Described d = Describe(t.Get(), kQORShaderGLSL, 1);
    // Nodes occupy texels 0 to 24 on each axis, so 25 is the first one that keeps the fill byte.
    EXPECT_EQ(texel(d, 25, 0, 0, 32, 32)[0], 0xCD) << "partial: outside the nodes untouched";
    EXPECT_NE(texel(d, 24, 24, 24, 32, 32)[3], 0xCD);
  }
  {
    QORRef<QORTransform> exact(Exact(kSRGB, kGSCMYK));
    QORRef<QORTransform> t(NewOptimizedRGBtoCMYK(exact.Get()));
    const Described d = Describe(t.Get(), kQORShaderGLSL, 0);
    EXPECT_EQ(std::memcmp(texel(d, 31, 31, 31, 32, 32), texel(d, 24, 24, 24, 32, 32), 4), 0) << "clamped";
    // Each axis clamps on its own: x 30 and z 28 become 24, while y 2 stays.
    EXPECT_EQ(std::memcmp(texel(d, 30, 2, 28, 32, 32), texel(d, 24, 2, 24, 32, 32), 4), 0);
  }
  {
    QORRef<QORTransform> exact(Exact(kGSCMYK, kSRGB));
    QORRef<QORTransform> t(NewOptimizedCMYKtoRGB(exact.Get(), 0));
    const Described d = Describe(t.Get(), kQORShaderGLSL, 0);
    // Two ink axes share z, giving 9 x 9 = 81 slices, 0 to 80. The slices after them repeat slice
    // 80; the step of 7 samples 81, 88 and so on to 123.
    for (uint32_t z = 81; z < 128; z += 7)
      EXPECT_EQ(std::memcmp(texel(d, 3, 5, z, 16, 16), texel(d, 3, 5, 80, 16, 16), 4), 0) << z;
    EXPECT_EQ(std::memcmp(texel(d, 12, 9, 40, 16, 16), texel(d, 8, 8, 40, 16, 16), 4), 0) << "x, y clamp";
    // Texel (0, 0, 0) is no ink: white.
    EXPECT_GT(texel(d, 0, 0, 0, 16, 16)[0], 240);
    EXPECT_EQ(texel(d, 0, 0, 0, 16, 16)[3], 0);
  }
  {
    QORRef<QORTransform> exact(Exact(kGSCMYK, kPSCMYK));
    QORRef<QORTransform> t(NewOptimizedCMYKtoCMYK(exact.Get()));
    // In the engine's 16-bit CMYK 32768 means no ink, which would quantise to 255 without the
    // complement and fail the bound of 16.
    const Described d = Describe(t.Get(), kQORShaderGLSL, 0);
    // No ink in gives (nearly) no ink out: complemented bytes hold ink amounts.
    for (int k = 0; k < 4; ++k) EXPECT_LT(texel(d, 0, 0, 0, 16, 16)[k], 16) << k;
  }
}

// Classes without a shader refuse; GLSL-only classes refuse other languages.
TEST_F(ClassShaders, Refusals) {
  if (!Available(kGSCMYK, "LD50")) GTEST_SKIP();
  QORRef<QORTransform> exact(Exact(kGSCMYK, "LD50"));
  QORRef<QORTransform> lab(NewOptimizedCMYKtoLab(exact.Get()));
  char name[64];
  // This class has no shader at all, so even GLSL, which the Lab to RGB class below accepts, is
  // refused.
  EXPECT_EQ(CodeOf([&] { lab->ShaderFunctionName(kQORShaderGLSL, 1, name, sizeof name, 1, 1); }), QOR_ERR_PARM);
  EXPECT_EQ(CodeOf([&] { lab->ShaderParameterCount(kQORShaderGLSL); }), QOR_ERR_PARM);
  QORRef<QORTransform> exact2(Exact("LD50", kSRGB));
  QORRef<QORTransform> labRGB(NewOptimizedLabToRGB(exact2.Get(), 0));
  EXPECT_EQ(CodeOf([&] { labRGB->ShaderFunctionName(kQORShaderCg, 1, name, sizeof name, 1, 1); }), QOR_ERR_PARM);
  // The same object still answers for GLSL after refusing Cg.
  labRGB->ShaderFunctionName(kQORShaderGLSL, 1, name, sizeof name, 1, 1);
  EXPECT_STREQ(name, "QOROptLabToRGB1");
  EXPECT_EQ(labRGB->ShaderFamily(0), FourCC("ollr"));
}
