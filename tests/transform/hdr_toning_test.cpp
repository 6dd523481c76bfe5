// The HDR toning transform: parameter clamps, the three tone mappings on float pixels, the
// GLSL text (compiled by glslangValidator), its curve texture, and the whole chain from float
// linear RGB to a destination profile.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "../runtime/host_engine.h"
#include "kernels/kernel_table.h"
#include "profile/builtin_profiles.h"
#include "profile/qor_profile.h"
#include "qor/fourcc.h"
#include "qor/packing.h"
#include "raised_code.h"
#include "runtime/qor_ref.h"
#include "runtime/qor_string.h"
#include "temp_dir.h"
#include "transform/hdr_toning_transform.h"
#include "transform/qor_transform.h"
#include "transform/shader_text.h"

namespace {

constexpr uint32_t kCurv = FourCC("curv");
constexpr uint32_t kExga = FourCC("exga");
constexpr uint32_t kHico = FourCC("hico");

class HDRToning : public ::testing::Test {
 protected:
  void SetUp() override { EnsureKernelTable(); }
  // QORRef takes over the reference the object is born with, so the caller's handle is what keeps
  // the transform alive.
  QORRef<QORHDRToningTransform> Make(const QORHDRParameters& p) {
    return QORRef<QORHDRToningTransform>(new (e.engine) QORHDRToningTransform(e.engine, p));
  }
  // One 'fRGB' pixel through the transform; the destination starts as `fill`.
  std::vector<float> Run(QORHDRToningTransform* t, float r, float g, float b, float fill = -7.0f) {
    // An 'fRGB' pixel is four floats with an unused one first, which is why the tests read red,
    // green and blue at indices 1 to 3.
    const float in[4] = {0, r, g, b};
    std::vector<float> out(4, fill);
    t->ApplyPixels(in, out.data(), 1, QORPacking_fRGB, QORPacking_fRGB);
    return out;
  }
  std::string Source(QORHDRToningTransform* t) {
    QORString* text = nullptr;
    uint32_t count = 0;
    t->ShaderSource(kQORShaderGLSL, "QORHDRToning7", &text, &count);
    EXPECT_EQ(count, 1u);
    // ShaderSource hands its caller a reference. Holding it here releases the string on return,
    // after its characters have been copied into the std::string result.
    QORRef<QORString> held(text);
    return text->ASCII() != nullptr ? text->ASCII() : "";
  }
  HostEngine e;
};

// Curves() stores pointers to these rows, so they need static storage. Each row is one channel's
// output at inputs 0, 2 and 4.
const float kCurveValues[3][3] = {{0.0f, 0.5f, 1.0f}, {0.1f, 0.2f, 0.9f}, {0.3f, 0.3f, 0.6f}};

QORHDRParameters Curves() {
  QORHDRParameters p{kCurv, 0, 1, {}};
  for (int c = 0; c < 3; ++c) p.curves[c] = {3, 0.0f, 4.0f, kCurveValues[c]};
  return p;
}

}  // namespace

TEST_F(HDRToning, ExposureAndGammaAreClamped) {
  auto t = Make({kExga, 30.0f, 0.0f, {}});
  // For 'exga', exposure is limited to -20..20 and gamma to 0.1..9.99; each limit is checked from
  // outside its range.
  EXPECT_EQ(t->Parameters().exposure, 20.0f);
  EXPECT_FLOAT_EQ(t->Parameters().gamma, 0.1f);
  auto u = Make({kExga, -30.0f, 12.0f, {}});
  EXPECT_EQ(u->Parameters().exposure, -20.0f);
  EXPECT_FLOAT_EQ(u->Parameters().gamma, 9.99f);
  // Another mode keeps its numbers as given.
  auto h = Make({kHico, 30.0f, 0.0f, {}});
  EXPECT_EQ(h->Parameters().exposure, 30.0f);
}

TEST_F(HDRToning, ToneMappings) {
  // Each channel is divided by 1 + luminance, so white at 1 becomes 1 / (1 + 1) = 0.5. The loop
  // also accepts 0 because the unused first float is written as 0.
  auto hico = Make({kHico, 0, 1, {}});
  for (float v : Run(hico.Get(), 1, 1, 1)) EXPECT_TRUE(v == 0.0f || std::fabs(v - 0.5f) < 1e-6f);
  EXPECT_EQ(Run(hico.Get(), 1, 1, 1)[1], 0.5f);
  // A negative luminance gives black in all channels, even the positive blue one. The fill of -7
  // proves the zeros were really written.
  EXPECT_EQ(Run(hico.Get(), -1, -1, 2), (std::vector<float>{0, 0, 0, 0}));  // luminance -0.67

  // Exposure 0 is a factor of 1 and gamma 1 leaves luminance linear, so colours with luminance
  // below 1 come through unchanged.
  auto exga = Make({kExga, 0, 1, {}});
  const std::vector<float> dim = Run(exga.Get(), 0.2f, 0.4f, 0.1f);
  EXPECT_NEAR(dim[1], 0.2f, 1e-6f);
  EXPECT_NEAR(dim[2], 0.4f, 1e-6f);
  EXPECT_NEAR(dim[3], 0.1f, 1e-6f);
  // Luminance 2 scaled down to 1 before clamping.
  const std::vector<float> bright = Run(exga.Get(), 2, 2, 2);
  EXPECT_NEAR(bright[1], 1.0f, 1e-6f);
  // The mapping divides by luminance, so black needs its own path; 0 / 0 would give a NaN here.
  EXPECT_EQ(Run(exga.Get(), 0, 0, 0)[1], 0.0f);

  auto curv = Make(Curves());
  // Inputs outside the curve's 0..4 range take the nearest end value and are not extrapolated.
  const std::vector<float> below = Run(curv.Get(), -1, -1, -1), above = Run(curv.Get(), 9, 9, 9);
  // With points at 0, 2 and 4, red 1 lies midway in the first interval, green 3 midway in the
  // second, and blue 2 exactly on the middle point.
  const std::vector<float> middle = Run(curv.Get(), 1, 3, 2);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(below[c + 1], kCurveValues[c][0]);
    EXPECT_EQ(above[c + 1], kCurveValues[c][2]);
  }
  EXPECT_NEAR(middle[1], 0.25f, 1e-6f);  // half way from 0 to 0.5
  EXPECT_NEAR(middle[2], 0.55f, 1e-6f);  // half way from 0.2 to 0.9
  EXPECT_NEAR(middle[3], 0.3f, 1e-6f);
  // A NaN sample reads the first value.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A NaN that leaked through would fail this test, because NaN never compares equal, even to
  // itself.
  EXPECT_EQ(Run(curv.Get(), nan, nan, nan)[1], kCurveValues[0][0]);

  // An unknown mode writes nothing.
  auto none = Make({FourCC("none"), 0, 1, {}});
  EXPECT_EQ(Run(none.Get(), 1, 1, 1, 5.0f), (std::vector<float>{5, 5, 5, 5}));
}

TEST_F(HDRToning, CurveArguments) {
  QORHDRParameters p = Curves();
  // One point leaves no interval to interpolate over, so at least two are needed. Each refused
  // case starts from a fresh Curves(), leaving a single bad field to cause the error.
  p.curves[1].count = 1;
  EXPECT_EQ(CodeOf([&] { Make(p); }), QOR_ERR_PARM);
  p = Curves();
  p.curves[2].values = nullptr;
  EXPECT_EQ(CodeOf([&] { Make(p); }), QOR_ERR_PARM);
  // The transform keeps copies: the caller's arrays may go.
  std::vector<float> mine = {0.0f, 1.0f};
  p = Curves();
  p.curves[0] = {2, 0.0f, 1.0f, mine.data()};
  auto t = Make(p);
  // Assigning the same number of elements reuses the vector's storage, so a transform that had
  // kept the pointer would now read 9 instead of 0.25.
  mine.assign({9.0f, 9.0f});
  EXPECT_NEAR(Run(t.Get(), 0.25f, 0, 0)[1], 0.25f, 1e-6f);
}

TEST_F(HDRToning, ShaderDescription) {
  auto curv = Make(Curves());
  char name[64];
  curv->ShaderFunctionName(kQORShaderGLSL, 7, name, sizeof name, 1, 1);
  EXPECT_STREQ(name, "QORHDRToning7");
  EXPECT_EQ(CodeOf([&] { curv->ShaderFunctionName(kQORShaderHLSL, 7, name, sizeof name, 1, 1); }), QOR_ERR_PARM);
  EXPECT_EQ(curv->ShaderParameterCount(kQORShaderGLSL), 1u);
  // The curve texture is 2048 texels of four floats: 2048 * 4 * 4 = 32768 bytes.
  EXPECT_EQ(curv->ShaderParameterSize(kQORShaderGLSL, 0), 32768u);
  auto hico = Make({kHico, 0, 1, {}});
  EXPECT_EQ(hico->ShaderParameterCount(kQORShaderGLSL), 0u);
  // Only the curve mode has a texture parameter, so for 'hico' even index 0 is out of range.
  EXPECT_EQ(CodeOf([&] { hico->ShaderParameterSize(kQORShaderGLSL, 0); }), QOR_ERR_PARM);

  std::vector<float> texels(2048 * 4);
  // Texel i samples every curve at 4 * i / 2047, so texel 2047 lands exactly on the last point.
  // Channel c is at 4 * i + c, and the fourth float stays 0.
  curv->CurveTexels(texels.data());
  EXPECT_EQ(texels[0], 0.0f);
  EXPECT_EQ(texels[1], 0.1f);
  EXPECT_NEAR(texels[4 * 1023 + 0], 0.5f * 2046.0 / 2047.0, 1e-6);  // x = 2·1023/2047, just below 1
  EXPECT_EQ(texels[4 * 2047 + 0], 1.0f);
  EXPECT_EQ(texels[4 * 2047 + 1], 0.9f);
  EXPECT_EQ(texels[4 * 2047 + 3], 0.0f);

  const std::string text = Source(curv.Get());
  // Searching backwards from position 0 can match only at the start, so this checks that the text
  // begins with the sampler declaration.
  EXPECT_EQ(text.rfind("uniform sampler1D QORHDRToning7Curves;\n", 0), 0u);
  EXPECT_NE(text.find("\tvec3 maxInput = vec3 (4.000000, 4.000000, 4.000000);\n"), std::string::npos);
  EXPECT_NE(text.find("\tcolor.b = texture1D (QORHDRToning7Curves, color.b).b;\n"), std::string::npos);
  auto exga = Make({kExga, 1, 2.2f, {}});
  // Exposure is a power of two: 1 becomes the factor 2.000000 in the generated text.
  EXPECT_NE(Source(exga.Get()).find("pow (min (lum * 2.000000, 1.0), 2.200000) / lum;"), std::string::npos);
}

// Each mode's function compiles as part of a fragment shader.
TEST_F(HDRToning, GLSLCompiles) {
  // A missing validator fails the test rather than skipping it.
  ASSERT_EQ(std::system("glslangValidator --version > /dev/null 2>&1"), 0) << "glslang-tools is not installed";
  TempDir dir;
  for (const QORHDRParameters& p : {Curves(), QORHDRParameters{kExga, 1, 2.2f, {}}, QORHDRParameters{kHico, 0, 1, {}}}) {
    auto t = Make(p);
    const std::string path = dir.File("hdr.frag");
    {
      // The inner block closes the file, so its text is on disk before the validator opens it.
      std::ofstream out(path);
      // The #version line has to precede everything else in the shader. The function called in
      // main must match the name Source() passes to ShaderSource.
      out << "#version 120\n" << Source(t.Get())
          << "void main ()\n{\n\tvec4 c = gl_Color;\n\tQORHDRToning7 (c);\n\tgl_FragColor = c;\n}\n";
    }
    const std::string command = "glslangValidator " + path + " > " + dir.File("log") + " 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << std::ifstream(dir.File("log")).rdbuf();
  }
}

// Float linear RGB, toned, through the profile's tone curves and on to the destination.
TEST_F(HDRToning, WholeChainFromLinearLight) {
  QORRef<QORProfile> srgb(BuiltInSRGBProfile(e.engine));
  const QORHDRParameters p{kHico, 0, 1, {}};
  QORRef<QORTransform> t;
  {
    // The engine lock covers only the creation of the transform and is released before the pixels
    // are applied.
    QOREngineLock hold(e.engine);
    t.Reset(NewHDRToningTransform(srgb.Get(), srgb.Get(), 1, p, nullptr));
  }
  const float in[8] = {0, 1, 1, 1, 0, 0.25f, 0.25f, 0.25f};
  uint8_t out[8] = {};
  // With the luminance divisor, 1 becomes 0.5 and 0.25 becomes 0.25 / 1.25 = 0.2. Byte 0 of each
  // 'prgb' pixel is unused, so the loop starts at 1.
  t->ApplyBuffer(in, out, 2, QORPacking_fRGB, QORPacking_prgb, 0);
  // 'hico' gives linear 0.5 and 0.2; sRGB encodes them as 188 and 124.
  for (int c = 1; c < 4; ++c) {
    EXPECT_NEAR(out[c], 188, 2) << c;
    EXPECT_NEAR(out[4 + c], 124, 2) << c;
  }
  // A gray profile is refused.
  QORRef<QORProfile> gray(BuiltInProfile(e.engine, FourCC("GG22")));
  ASSERT_NE(gray.Get(), nullptr);
  QOREngineLock hold(e.engine);
  EXPECT_EQ(CodeOf([&] { QORRef<QORTransform>(NewHDRToningTransform(gray.Get(), srgb.Get(), 1, p, nullptr)); }),
            QOR_ERR_USPC);
}
