// The table-driven gamut tests: built from a round trip and by sampling, graded tables and
// the threshold, what a real gamut test between sRGB and a press profile says against Little
// CMS, failures that leave nothing behind, and the table handed to a GPU.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "optimized/gamut_tables.h"
#include "optimized/gamut_threshold.h"
#include "optimized/optimized_gamut_tests.h"
#include "../runtime/host_engine.h"
#include "brokered_fixture.h"
#include "qor/errors.h"
#include "qor/shader.h"
#include "raised_code.h"
#include "runtime/qor_ref.h"
#include "runtime/qor_scratch.h"
#include "runtime/qor_string.h"
#include "transform/shader_text.h"
#include "transform/construction_services.h"
#include "transform/special_transforms.h"

#if QOR_HAVE_LCMS2
#include <lcms2.h>
#endif

namespace {

std::vector<uint8_t> TableBytes(QORTransform* t) {
  auto* g = dynamic_cast<QOROptimizedGamut*>(t);
  std::vector<uint8_t> bytes(g->Grid().BlockBytes());
  g->Table()->Read(0, bytes.size(), bytes.data());
  return bytes;
}

bool OnlyVerdicts(const std::vector<uint8_t>& v) {
  for (uint8_t b : v)
    if (b != 0 && b != 255) return false;
  return true;
}

// A transform whose pixels always fail.
class FailingTransform : public QORTransform {
 public:
  FailingTransform(QORGlobals* engine, uint32_t space)
      : QORTransform(engine, nullptr, kQORGamutTest, space, FourCC("GRAY"), 0, 0, 0) {}
  void ApplyPixels(const void*, void*, uint32_t, uint32_t, uint32_t) override { ThrowQORError(QOR_ERR_BPRO); }
};

}  // namespace

class GamutTables : public BrokeredOptimizedTest {};

// A round trip that moves nothing gives noise 0 and every node 192; applied, everything is in.
TEST_F(GamutTables, IdentityRoundTripGives192) {
  QOREngineLock lock(engine);
  QORRef<QORTransform> nop(new (engine) QORNOPTransform(engine, 0, FourCC("Lab "), 0));
  QORRef<QORTransform> gamut(MakeLabGamutFromRoundTrip(nop.Get()));
  EXPECT_EQ(nop->ReferenceCount(), 1u);
  EXPECT_EQ(gamut->Kind(), uint32_t(kQORGamutTest));
  EXPECT_EQ(gamut->SourceSpace(), FourCC("Lab "));
  EXPECT_EQ(gamut->DestinationSpace(), FourCC("GRAY"));
  const std::vector<uint8_t> table = TableBytes(gamut.Get());
  EXPECT_EQ(table.size(), 35937u);
  EXPECT_TRUE(std::all_of(table.begin(), table.end(), [](uint8_t b) { return b == 192; }));
  const uint8_t lab[12] = {0, 0, 0, 0, 0, 255, 255, 255, 0, 128, 17, 250};
  uint8_t mask[3] = {};
  gamut->ApplyBuffer(lab, mask, 3, QORPacking_plab, QORPacking_g8k0, 0);
  EXPECT_EQ(mask[0], 255);
  EXPECT_EQ(mask[1], 255);
  EXPECT_EQ(mask[2], 255);
  // Not optimizable again: optimizing returns the same object.
  QORRef<QORTransform> again(gamut->Optimize(1));
  EXPECT_EQ(again.Get(), gamut.Get());
}

// With the flag set the output is only 0 and 255; a sampling builder gets graded bytes, on its
// own thread only, and the engine's flag never moves.
TEST_F(GamutTables, ThresholdFlagAndGradedSampling) {
  QORTransformRef g = SRGBToCMYKGamutTest();
  if (g == nullptr) GTEST_SKIP() << "SKIPPED: " << kGhostscriptCMYK << " is missing (libgs10-common)";
  const std::vector<uint8_t> grid = RGBGrid(17);
  const std::vector<uint8_t> mask = Mask(g, grid);
  EXPECT_TRUE(OnlyVerdicts(mask));
  EXPECT_TRUE(std::count(mask.begin(), mask.end(), 0) > 0 && std::count(mask.begin(), mask.end(), 255) > 0);

  QORTransform* optimized = nullptr;
  {
    QOREngineLock lock(engine);
    optimized = MakeOptimizedRGBGamut(Internal(g));
  }
  Keep(optimized);
  EXPECT_EQ(engine->GamutThreshold().load(), 1);
  EXPECT_EQ(EffectiveGamutThreshold(engine), 1);
  EXPECT_EQ(Internal(g)->ReferenceCount(), 1u);
  const std::vector<uint8_t> table = TableBytes(optimized);
  EXPECT_FALSE(OnlyVerdicts(table)) << "the sampled table keeps the gradation";
  const std::vector<uint8_t> optimizedMask = Mask(Handle(optimized), grid);
  EXPECT_TRUE(OnlyVerdicts(optimizedMask));
  size_t same = 0;
  for (size_t i = 0; i < mask.size(); ++i) same += mask[i] == optimizedMask[i];
  EXPECT_GE(same, mask.size() * 95 / 100);

  // While a sampler is at work on this thread, another thread still gets verdicts.
  const QORGradedGamutScope graded;
  std::vector<uint8_t> graded8 = Mask(Handle(optimized), grid), other;
  std::thread([&] { other = Mask(Handle(optimized), grid); }).join();
  EXPECT_FALSE(OnlyVerdicts(graded8));
  EXPECT_TRUE(OnlyVerdicts(other));
  EXPECT_EQ(other, optimizedMask);
}

// sRGB blue is outside a press gamut and mid grey inside; away from the boundary the verdicts
// agree with a Lab round trip through the same profile in Little CMS.
TEST_F(GamutTables, SRGBToPressAgreesWithLittleCMS) {
#if !QOR_HAVE_LCMS2
  GTEST_SKIP() << "SKIPPED: built without Little CMS";
#else
  QORTransformRef g = SRGBToCMYKGamutTest();
  if (g == nullptr) GTEST_SKIP() << "SKIPPED: " << kGhostscriptCMYK << " is missing (libgs10-common)";
  const std::vector<uint8_t> probes = {0, 0, 0, 255, 0, 128, 128, 128};
  const std::vector<uint8_t> verdicts = Mask(g, probes);
  EXPECT_EQ(verdicts[0], 0) << "saturated blue";
  EXPECT_EQ(verdicts[1], 255) << "mid grey";

  cmsHPROFILE srgbP = cmsCreate_sRGBProfile();
  cmsHPROFILE lab = cmsCreateLab4Profile(cmsD50_xyY());
  cmsHPROFILE press = cmsOpenProfileFromFile(kGhostscriptCMYK, "r");
  ASSERT_NE(press, nullptr);
  cmsHTRANSFORM toLab = cmsCreateTransform(srgbP, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
  cmsHTRANSFORM toPress = cmsCreateTransform(lab, TYPE_Lab_DBL, press, TYPE_CMYK_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
  cmsHTRANSFORM back = cmsCreateTransform(press, TYPE_CMYK_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
  const uint32_t n = 16;
  const std::vector<uint8_t> grid = RGBGrid(n);
  const std::vector<uint8_t> mask = Mask(g, grid);
  size_t considered = 0, agreed = 0;
  for (size_t i = 0; i < mask.size(); ++i) {
    const uint8_t rgb[3] = {grid[i * 4 + 1], grid[i * 4 + 2], grid[i * 4 + 3]};
    cmsCIELab in, out;
    double cmyk[4];
    cmsDoTransform(toLab, rgb, &in, 1);
    cmsDoTransform(toPress, &in, cmyk, 1);
    cmsDoTransform(back, cmyk, &out, 1);
    const double dE = cmsDeltaE(&in, &out);
    if (dE > 1.0 && dE < 6.0) continue;  // near the boundary the two may differ
    ++considered;
    agreed += (dE <= 1.0) == (mask[i] == 255);
  }
  cmsDeleteTransform(toLab);
  cmsDeleteTransform(toPress);
  cmsDeleteTransform(back);
  cmsCloseProfile(srgbP);
  cmsCloseProfile(lab);
  cmsCloseProfile(press);
  ASSERT_GT(considered, mask.size() / 2);
  EXPECT_GE(double(agreed), 0.95 * double(considered)) << agreed << " of " << considered;
#endif
}

// A failing sample destroys the half-built table, leaves the sampled test's count and the
// threshold as they were, and passes the code on.
TEST_F(GamutTables, FailuresLeaveNothingBehind) {
  QOREngineLock lock(engine);
  for (uint32_t space : {FourCC("Lab "), FourCC("RGB "), FourCC("CMYK")}) {
    QORRef<QORTransform> failing(new (engine) FailingTransform(engine, space));
    const uint32_t code = CodeOf([&] {
      QORRef<QORTransform> t(space == FourCC("Lab ")   ? MakeOptimizedLabGamut(failing.Get())
                             : space == FourCC("RGB ") ? MakeOptimizedRGBGamut(failing.Get())
                                                       : MakeOptimizedCMYKGamut(failing.Get()));
    });
    EXPECT_EQ(code, QOR_ERR_BPRO);
    EXPECT_EQ(failing->ReferenceCount(), 1u);
    EXPECT_EQ(failing->LoadCount(), 0u);
    EXPECT_EQ(EffectiveGamutThreshold(engine), 1);
  }
  QORRef<QORTransform> failing(new (engine) FailingTransform(engine, FourCC("Lab ")));
  EXPECT_EQ(CodeOf([&] { QORRef<QORTransform> t(MakeLabGamutFromRoundTrip(failing.Get())); }), QOR_ERR_BPRO);
  EXPECT_EQ(failing->LoadCount(), 0u);
}

// The "Table" parameter: clamped 64^3 for Lab, whole 32^3 for RGB, the CMYK fold.
TEST_F(GamutTables, TableParameter) {
  QORTransformRef g = SRGBToCMYKGamutTest();
  if (g == nullptr) GTEST_SKIP() << "SKIPPED: " << kGhostscriptCMYK << " is missing (libgs10-common)";
  QOREngineLock lock(engine);
  QORRef<QORTransform> nop(new (engine) QORNOPTransform(engine, 0, FourCC("Lab "), 0));
  QORRef<QORTransform> lab(MakeLabGamutFromRoundTrip(nop.Get()));
  QORRef<QORTransform> rgb(MakeOptimizedRGBGamut(Internal(g)));
  QORRef<QORTransform> cmykNop(new (engine) QORNOPTransform(engine, kQORGamutTest, FourCC("CMYK"), 0));
  QORRef<QORTransform> cmyk(MakeOptimizedCMYKGamut(cmykNop.Get()));
  const struct {
    QORTransform* t;
    uint32_t w, h, d, format, bytes;
  } cases[] = {{lab.Get(), 64, 64, 64, 0x1907, 1048576},
               {rgb.Get(), 32, 32, 32, 0x1907, 131072},
               {cmyk.Get(), 16, 16, 256, 0x1908, 262144}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.t->ShaderParameterCount(kQORShaderGLSL), 1u);
    EXPECT_EQ(c.t->ShaderParameterSize(kQORShaderGLSL, 0), c.bytes);
    EXPECT_EQ(CodeOf([&] { c.t->ShaderParameterSize(kQORShaderGLSL, 1); }), QOR_ERR_PARM);
    QORShaderParameterDesc desc;
    std::memset(&desc, 0xAB, sizeof desc);
    desc.data = nullptr;
    EXPECT_EQ(CodeOf([&] { c.t->ShaderParameterData(kQORShaderGLSL, "G", 1, &desc); }), QOR_ERR_PARM);
    EXPECT_EQ(desc.kind, 0xABABABABu) << "nothing written for a bad index";
    std::vector<uint8_t> data(c.bytes, 0xEE);
    desc.data = data.data();
    c.t->ShaderParameterData(kQORShaderGLSL, "G", 0, &desc);
    EXPECT_EQ(c.t->LoadCount(), 0u);
    EXPECT_EQ(desc.kind, FourCC("st3d"));
    auto* name = reinterpret_cast<QORString*>(desc.name);
    EXPECT_STREQ(name->ASCII(), "GTable");
    name->UnReference();
    EXPECT_EQ(desc.glTarget, 0x806Fu);
    EXPECT_EQ(desc.glInternalFormat, c.format);
    EXPECT_EQ(desc.glWidth, c.w);
    EXPECT_EQ(desc.glHeight, c.h);
    EXPECT_EQ(desc.glDepth, c.d);
    EXPECT_EQ(desc.glFormat, 0x1908u);
    EXPECT_EQ(desc.glType, 0x1401u);
    EXPECT_EQ(desc.glMinFilter, 0x2601u);
    EXPECT_EQ(desc.glWrapR, 0x812Fu);
    EXPECT_EQ(desc.d3dWidth, 0xABABABABu) << "GL layout leaves the D3D fields alone";
    // Every byte written: a second fill gives the same data.
    std::vector<uint8_t> again(c.bytes, 0x11);
    desc.data = again.data();
    c.t->ShaderParameterData(kQORShaderGLSL, "G", 0, &desc);
    reinterpret_cast<QORString*>(desc.name)->UnReference();
    EXPECT_EQ(again, data) << "every texel written";
  }
  // Lab: texel (63, 63, 63) is node (32, 32, 32), i.e. 192; RGB: texel (x, y, z) = node, alpha 0.
  std::vector<uint8_t> data(1048576);
  QORShaderParameterDesc desc{};
  desc.data = data.data();
  lab->ShaderParameterData(kQORShaderGLSL, "L", 0, &desc);
  reinterpret_cast<QORString*>(desc.name)->UnReference();
  const uint64_t last = ((63ull * 64 + 63) * 64 + 63) * 4;
  EXPECT_EQ(data[last], 192);
  EXPECT_EQ(data[last + 3], 0);
  const std::vector<uint8_t> rgbTable = TableBytes(rgb.Get());
  data.assign(131072, 0);
  rgb->ShaderParameterData(kQORShaderGLSL, "R", 0, &desc);
  reinterpret_cast<QORString*>(desc.name)->UnReference();
  for (uint32_t x : {0u, 5u, 31u})
    for (uint32_t z : {0u, 17u, 31u}) {
      const uint32_t y = 9;
      const uint8_t* texel = &data[((uint64_t(z) * 32 + y) * 32 + x) * 4];
      EXPECT_EQ(texel[0], rgbTable[x * 1024 + y * 32 + z]);
      EXPECT_EQ(texel[1], texel[0]);
      EXPECT_EQ(texel[3], 0);
    }
}

// Shader names and texts: GLSL only, the families.
TEST_F(GamutTables, ShaderOperations) {
  QOREngineLock lock(engine);
  QORRef<QORTransform> nop(new (engine) QORNOPTransform(engine, 0, FourCC("Lab "), 0));
  QORRef<QORTransform> lab(MakeLabGamutFromRoundTrip(nop.Get()));
  char name[64];
  lab->ShaderFunctionName(kQORShaderGLSL, 3000000000u, name, sizeof name, 1, 1);
  EXPECT_STREQ(name, "QOROptLabGamut3000000000");
  EXPECT_EQ(CodeOf([&] { lab->ShaderFunctionName(kQORShaderCg, 1, name, sizeof name, 1, 1); }), QOR_ERR_PARM);
  EXPECT_EQ(CodeOf([&] { lab->ShaderFunctionName(kQORShaderHLSL, 1, name, sizeof name, 1, 1); }), QOR_ERR_PARM);
  EXPECT_EQ(lab->ShaderFamily(0), FourCC("lgam"));
  QORString* text = nullptr;
  uint32_t count = 0;
  lab->ShaderSource(kQORShaderGLSL, "QOROptLabGamut9", &text, &count);
  EXPECT_EQ(count, 1u);
  EXPECT_NE(std::string(text->ASCII()).find("\tcolor.rgb = texture3D (QOROptLabGamut9Table, color.rgb).rgb;\n"),
            std::string::npos);
  text->UnReference();
}


// A page the host's scratch store refuses while loading releases the pages already taken:
// the failed Load holds nothing and a later Load works.
TEST(GamutTablePages, FailedLoadRollsBack) {
  HostEngine e([](TestHost& host) { host.withScratch = true; });
  QOREngineLock lock(e.engine);
  QORRef<QORTransform> nop(new (e.engine) QORNOPTransform(e.engine, 0, FourCC("Lab "), 0));
  QORRef<QORTransform> gamut(MakeLabGamutFromRoundTrip(nop.Get()));
  e.host.scratchLog.clear();
  e.host.FailScratchAccess(6, QOR_ERR_SCRF);
  EXPECT_EQ(CodeOf([&] { gamut->Load(); }), QOR_ERR_SCRF);
  EXPECT_EQ(gamut->LoadCount(), 0u);
  const auto count = [&](char kind) {
    return std::count_if(e.host.scratchLog.begin(), e.host.scratchLog.end(), [&](const auto& c) { return c.kind == kind; });
  };
  EXPECT_EQ(count('a'), 6);
  EXPECT_EQ(count('r'), 5);
  EXPECT_EQ(e.host.scratchMisuse, 0u);
  gamut->Load();
  gamut->Unload();
  EXPECT_EQ(e.host.scratchMisuse, 0u);
}
