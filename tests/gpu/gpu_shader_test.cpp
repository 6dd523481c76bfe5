// Shaders executed on Mesa's software renderer: for each transform with a shader, its shader
// is made through the broker stand-in, every parameter is uploaded exactly as its description
// says, test colours are drawn through the function, and the result is compared with the CPU
// path of the same transform. Without an EGL device the test says it is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <typeinfo>
#include <cstring>
#include <string>
#include <vector>

#include "optimized/gamut_threshold.h"
#include "optimized/optimized_classes.h"
#include "optimized/optimized_gamut_tests.h"
#include "brokered_fixture.h"
#include "qor/shader.h"
#include "runtime/qor_ref.h"
#include "runtime/qor_string.h"

#if QOR_HAVE_EGL
#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#endif

namespace {

// The over-range matrix text's arithmetic in double precision, as the shader is specified: a
// sampled curve reads its nearest sample (and so stops at its last one), negative inputs
// mirror about the curve's mirror value.
double Curve(const QORFloatCurveSet& set, int c, double x) {
  const float* p = set.parameters[c];
  const double a = std::abs(x);
  double y = 0, mirror = p[7];
  switch (set.types[c]) {
    case 1:
    case 2: return (x < 0 ? -1 : 1) * std::pow(a, p[0]);
    case 3: y = std::pow(std::max(0.0, p[1] * a + p[2]), p[0]) + p[3]; break;
    case 4: y = a >= p[4] ? std::pow(p[1] * a + p[2], p[0]) + p[5] : p[3] * a + p[6]; break;
    case 5:
      y = set.samples[c][std::min(2047l, std::lround(std::floor(a * 2047.0 + 0.5)))];
      mirror = 2.0 * set.samples[c][0];
      break;
    default: return x;
  }
  return x >= 0 ? y : mirror - y;
}

void OverRangeReference(const QORFloatCurvesMatrixCurvesBlock& b, const float* in, double* out) {
  double v[3];
  for (int c = 0; c < 3; ++c) v[c] = Curve(b.input, c, in[c]);
  for (int r = 0; r < 3; ++r)
    out[r] = Curve(b.output, r, b.matrix[r * 4] * v[0] + b.matrix[r * 4 + 1] * v[1] + b.matrix[r * 4 + 2] * v[2] + b.matrix[r * 4 + 3]);
}

#if QOR_HAVE_EGL

// A surfaceless compatibility context rendering into a W x H RGBA8 framebuffer.
class SoftwareGPU {
 public:
  static constexpr int kWidth = 64, kHeight = 64;

  SoftwareGPU() {
    auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getDisplay == nullptr) return;
    display_ = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, &major, &minor)) return;
    if (!eglBindAPI(EGL_OPENGL_API)) return;
    const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                 EGL_NONE};
    context_ = eglCreateContext(display_, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context_ == EGL_NO_CONTEXT || !eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) return;
    glGenTextures(1, &target_);
    glBindTexture(GL_TEXTURE_2D, target_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kWidth, kHeight, 0, GL_RGBA, GL_FLOAT, nullptr);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_, 0);
    ready_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    renderer_ = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  }
  ~SoftwareGPU() {
    if (context_ != EGL_NO_CONTEXT) {
      eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      eglDestroyContext(display_, context_);
    }
    if (display_ != EGL_NO_DISPLAY) eglTerminate(display_);
  }

  bool Ready() const { return ready_; }
  const std::string& Renderer() const { return renderer_; }

  // Compiles the function with a main that reads the input colour of its pixel; the log when
  // it fails.
  std::string Program(const std::string& source, const std::string& function, GLuint* program) {
    const std::string text = "#version 120\n" + source +
                             "uniform sampler2D qorInput;\n"
                             "void main ()\n{\n\tvec4 color = texture2D (qorInput, gl_FragCoord.xy / vec2 (64.0, 64.0));\n\t" +
                             function + " (color);\n\tgl_FragColor = color;\n}\n";
    const char* p = text.c_str();
    GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(shader, 1, &p, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    char log[4096] = {};
    if (!ok) {
      glGetShaderInfoLog(shader, sizeof log, nullptr, log);
      return std::string("compile: ") + log + "\n" + text;
    }
    *program = glCreateProgram();
    glAttachShader(*program, shader);
    glLinkProgram(*program);
    glGetProgramiv(*program, GL_LINK_STATUS, &ok);
    if (!ok) {
      glGetProgramInfoLog(*program, sizeof log, nullptr, log);
      return std::string("link: ") + log;
    }
    return {};
  }

  // One parameter as its description says: a texture on the next unit, or a matrix.
  void Upload(GLuint program, const QORShaderParameterDesc& d, const std::string& name, GLint unit) {
    const GLint location = glGetUniformLocation(program, name.c_str());
    if (d.kind == QOR_SHADER_MATRIX_33) {
      glUniformMatrix3fv(location, 1, GL_FALSE, static_cast<const float*>(d.data));
      return;
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(d.glTarget, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (d.kind == QOR_SHADER_TEXTURE_1D)
      glTexImage1D(d.glTarget, d.glLevel, d.glInternalFormat, d.glWidth, d.glBorder, d.glFormat, d.glType, d.data);
    else
      glTexImage3D(d.glTarget, d.glLevel, d.glInternalFormat, d.glWidth, d.glHeight, d.glDepth, d.glBorder,
                   d.glFormat, d.glType, d.data);
    glTexParameteri(d.glTarget, GL_TEXTURE_MIN_FILTER, d.glMinFilter);
    glTexParameteri(d.glTarget, GL_TEXTURE_MAG_FILTER, d.glMagFilter);
    glTexParameteri(d.glTarget, GL_TEXTURE_WRAP_S, d.glWrapS);
    glTexParameteri(d.glTarget, GL_TEXTURE_WRAP_T, d.glWrapT);
    glTexParameteri(d.glTarget, GL_TEXTURE_WRAP_R, d.glWrapR);
    glUniform1i(location, unit);
    textures_.push_back(texture);
  }

  // Draws the 64 x 64 input colours (four u16 components, 65535 = 1.0, row by row) through the
  // program; the output as floats.
  std::vector<float> Draw(GLuint program, const std::vector<uint16_t>& input) {
    return Draw(program, input.data(), GL_RGBA16, GL_UNSIGNED_SHORT);
  }
  // Float input colours (any range).
  std::vector<float> Draw(GLuint program, const std::vector<float>& input) {
    return Draw(program, input.data(), GL_RGBA32F, GL_FLOAT);
  }
  std::vector<float> Draw(GLuint program, const void* input, GLint internalFormat, GLenum type) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, kWidth, kHeight, 0, GL_RGBA, type, input);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glUniform1i(glGetUniformLocation(program, "qorInput"), 0);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, kWidth, kHeight);
    glBegin(GL_QUADS);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
    std::vector<float> out(kWidth * kHeight * 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_FLOAT, out.data());
    glDeleteTextures(1, &texture);
    glDeleteTextures(GLsizei(textures_.size()), textures_.data());
    textures_.clear();
    return out;
  }

 private:
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
  GLuint framebuffer_ = 0, target_ = 0;
  std::vector<GLuint> textures_;
  bool ready_ = false;
  std::string renderer_;
};

#endif

}  // namespace

class GPUShaders : public BrokeredOptimizedTest {
 protected:
  void SetUp() override {
    BrokeredOptimizedTest::SetUp();
    newShader = reinterpret_cast<QORNewShaderProc>(QORBrokerLookup("QORShaderInterface", "NewShader", "QORNewShaderProc"));
    strings = reinterpret_cast<QORStringsProc>(QORBrokerLookup("QORShaderInterface", "Strings", "QORStringsProc"));
    numParameters = reinterpret_cast<QORNumParametersProc>(
        QORBrokerLookup("QORShaderInterface", "NumParameters", "QORNumParametersProc"));
    parameter = reinterpret_cast<QORParameterProc>(QORBrokerLookup("QORShaderInterface", "Parameter", "QORParameterProc"));
    release = reinterpret_cast<DUXReleaseContainerProc>(
        QORBrokerLookup("DUXContainerInterface", "Release", "DUXReleaseContainerProc"));
    ASSERT_TRUE(newShader && strings && numParameters && parameter && release);
  }

#if QOR_HAVE_EGL
  // The transform's shader through the broker, every parameter uploaded as described, the
  // input drawn through it; empty (with a failure recorded) when any step fails.
  template <class Input>
  std::vector<float> RunShader(SoftwareGPU& gpu, QORTransformRef t, uint32_t language, const std::vector<Input>& input) {
    DUXContainerRef shader = nullptr;
    if (newShader(language, t, nullptr, &shader) != nullptr) {
      ADD_FAILURE() << "NewShader refused";
      return {};
    }
    QORStringRef name = nullptr, source = nullptr;
    EXPECT_EQ(strings(shader, &name, &source, nullptr), nullptr);
    const std::string function = reinterpret_cast<QORString*>(name)->ASCII();
    const std::string text = reinterpret_cast<QORString*>(source)->ASCII();
    reinterpret_cast<QORString*>(name)->UnReference();
    reinterpret_cast<QORString*>(source)->UnReference();
    GLuint program = 0;
    const std::string log = gpu.Program(text, function, &program);
    std::vector<float> out;
    if (!log.empty()) {
      ADD_FAILURE() << log;
    } else {
      glUseProgram(program);
      uint32_t count = 0;
      EXPECT_EQ(numParameters(shader, &count), nullptr);
      for (uint32_t i = 0; i < count; ++i) {
        QORShaderParameterDesc d{};
        EXPECT_EQ(parameter(shader, i, &d), nullptr);
        const std::string pname = reinterpret_cast<QORString*>(d.name)->ASCII();
        reinterpret_cast<QORString*>(d.name)->UnReference();
        gpu.Upload(program, d, pname, GLint(i + 1));
      }
      out = gpu.Draw(program, input);
      glUseProgram(0);
      glDeleteProgram(program);
    }
    release(shader);
    return out;
  }
#endif

  QORNewShaderProc newShader = nullptr;
  QORStringsProc strings = nullptr;
  QORNumParametersProc numParameters = nullptr;
  QORParameterProc parameter = nullptr;
  DUXReleaseContainerProc release = nullptr;
};

// The three table-driven gamut tests: wherever the CPU's graded value is clearly on one side,
// the GPU gives the same verdict, and overall nearly every pixel agrees.
TEST_F(GPUShaders, GamutTests) {
#if !QOR_HAVE_EGL
  GTEST_SKIP() << "SKIPPED: built without EGL and OpenGL (libegl-dev, libgl-dev)";
#else
  SoftwareGPU gpu;
  if (!gpu.Ready()) GTEST_SKIP() << "SKIPPED: no EGL device could be made (Mesa llvmpipe, libegl-mesa0)";
  RecordProperty("renderer", gpu.Renderer());
  QORProfileRef cmyk = OpenFile(kGhostscriptCMYK);
  QORProfileRef otherCMYK = OpenFile("/usr/share/color/icc/ghostscript/ps_cmyk.icc");
  QORProfileRef lab = nullptr;
  ASSERT_EQ(fromCode(&lab, FourCC("LD50")), 0u);
  profiles.push_back(lab);
  if (cmyk == nullptr || otherCMYK == nullptr) GTEST_SKIP() << "SKIPPED: Ghostscript's profiles are missing";
  const struct {
    const char* label;
    QORProfileRef source;
    uint32_t packing;
    QORTransform* (*make)(QORTransform*);
    int margin;  // graded distance from 128 beyond which the verdicts must agree
  } cases[] = {
      {"RGB", srgb, QORPacking_prgb, &MakeOptimizedRGBGamut, 8},
      {"CMYK", otherCMYK, QORPacking_cmyk, &MakeOptimizedCMYKGamut, 8},
      // The GPU puts a* and b* byte v at v / 255 of the axis, the CPU at v / 256.
      {"Lab", lab, QORPacking_plab, &MakeOptimizedLabGamut, 48},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    QORTransformRef exact = nullptr;
    ASSERT_EQ(makeGamutTest(&exact, c.source, cmyk, 1, nullptr), 0u);
    Keep(exact);
    QORTransform* table = nullptr;
    {
      QOREngineLock lock(engine);
      table = c.make(Internal(exact));
    }
    QORTransformRef t = Keep(table);

    // Input pixels: a pseudo-random spread of native 8-bit codes, as the GPU reads them.
    const uint32_t n = SoftwareGPU::kWidth * SoftwareGPU::kHeight;
    std::vector<uint8_t> native(n * 4);
    std::vector<uint16_t> rgba(n * 4);
    uint32_t seed = 12345;
    for (uint32_t i = 0; i < n * 4; ++i) native[i] = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
    for (uint32_t i = 0; i < n; ++i)
      for (uint32_t k = 0; k < 4; ++k) {
        const uint8_t v = native[i * 4 + k];
        if (c.packing == QORPacking_cmyk)
          rgba[i * 4 + k] = uint16_t((255 - v) * 257);  // the shader reads ink amounts
        else
          rgba[i * 4 + k] = uint16_t((k < 3 ? native[i * 4 + k + 1] : 255) * 257);
      }
    std::vector<uint8_t> verdict(n), graded(n);
    ASSERT_EQ(apply(t, native.data(), verdict.data(), n, c.packing, QORPacking_g8k0, nullptr), 0u);
    {
      const QORGradedGamutScope scope;
      ASSERT_EQ(apply(t, native.data(), graded.data(), n, c.packing, QORPacking_g8k0, nullptr), 0u);
    }

    const std::vector<float> out = RunShader(gpu, t, QOR_SHADER_GLSL, rgba);
    ASSERT_EQ(out.size(), size_t(n) * 4);

    uint32_t agree = 0, clear = 0, clearAgree = 0, gpuInside = 0;
    for (uint32_t i = 0; i < n; ++i) {
      const bool gpuIn = out[i * 4] >= 0.5f, cpuIn = verdict[i] == 255;
      agree += gpuIn == cpuIn;
      gpuInside += gpuIn;
      if (std::abs(int(graded[i]) - 128) > c.margin) {
        ++clear;
        clearAgree += gpuIn == cpuIn;
      }
    }
    EXPECT_GE(agree, n * 97 / 100) << gpu.Renderer();
    EXPECT_TRUE(gpuInside > 0 && gpuInside < n) << "both verdicts occur";
    RecordProperty(std::string(c.label) + "_agreement", std::to_string(agree) + "/" + std::to_string(n));
    EXPECT_GT(clear, n / 2);
    EXPECT_EQ(clearAgree, clear);
  }
#endif
}

// Each optimized class with a shader, built from real profiles by OptimizeTransform: the GPU
// agrees with the CPU path of the same optimized transform within 2/255 (0.01 for XYZ, 10/255
// from XYZ into a Lab-indexed table) for 99 % of the pixels, and within five times that for all.
TEST_F(GPUShaders, OptimizedClasses) {
#if !QOR_HAVE_EGL
  GTEST_SKIP() << "SKIPPED: built without EGL and OpenGL (libegl-dev, libgl-dev)";
#else
  SoftwareGPU gpu;
  if (!gpu.Ready()) GTEST_SKIP() << "SKIPPED: no EGL device could be made (Mesa llvmpipe, libegl-mesa0)";
  auto makeColor = Proc<QOR_MakeColorTransformProc2>("MakeColorTransform");
  auto optimize = Proc<QOR_OptimizeTransformProc2>("OptimizeTransform");
  ASSERT_TRUE(makeColor && optimize);
  const std::string ghostscript = "/usr/share/color/icc/ghostscript/", colord = "/usr/share/color/icc/colord/";
  const auto open = [&](const std::string& name) -> QORProfileRef {
    if (name.size() == 4) {
      QORProfileRef p = nullptr;
      const uint32_t code = uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 |
                            uint32_t(uint8_t(name[2])) << 8 | uint8_t(name[3]);
      EXPECT_EQ(fromCode(&p, code), 0u) << name;
      if (p != nullptr) profiles.push_back(p);
      return p;
    }
    return OpenFile(name[0] == '/' ? name : std::string(QOR_CORPUS_DIR) + "/" + name);
  };
  const std::string tableRGB = "real/colororg/sRGB_v4_ICC_preference.icc";
  const struct {
    std::string source, destination;
    uint32_t in, out;
    uint32_t optL;
  } cases[] = {
      {"sRGB", ghostscript + "default_cmyk.icc", QORPacking_prgb, QORPacking_cmyk, 0},
      {ghostscript + "default_cmyk.icc", "sRGB", QORPacking_cmyk, QORPacking_prgb, 0},
      {ghostscript + "default_cmyk.icc", ghostscript + "ps_cmyk.icc", QORPacking_cmyk, QORPacking_cmyk, 0},
      {ghostscript + "default_cmyk.icc", "fXYZ", QORPacking_cmyk, QORPacking_PXYZ, 0},
      {"LD50", "sRGB", QORPacking_plab, QORPacking_prgb, 0},
      {"sRGB", "LD50", QORPacking_prgb, QORPacking_plab, 0},
      {"sRGB", ghostscript + "sgray.icc", QORPacking_prgb, QORPacking_g8k0, 0},
      {tableRGB, "sRGB", QORPacking_prgb, QORPacking_prgb, 0},
      {tableRGB, "fXYZ", QORPacking_prgb, QORPacking_PXYZ, 0},
      {"fXYZ", ghostscript + "default_cmyk.icc", QORPacking_PXYZ, QORPacking_cmyk, 0},
      {"fXYZ", tableRGB, QORPacking_PXYZ, QORPacking_prgb, 0},
      {"sRGB", colord + "WideGamutRGB.icc", QORPacking_prgb, QORPacking_prgb, 0},
      {"sRGB", "fXYZ", QORPacking_prgb, QORPacking_PXYZ, 0},
      {"fXYZ", "sRGB", QORPacking_PXYZ, QORPacking_prgb, 0},
      {"/usr/share/color/icc/Gray.icc", "sRGB", QORPacking_g8k0, QORPacking_prgb, 0},
      {"/usr/share/color/icc/Gray.icc", "fXYZ", QORPacking_g8k0, QORPacking_PXYZ, 0},
      {"LD50", "fXYZ", QORPacking_plab, QORPacking_PXYZ, 0},
  };
  const uint32_t n = SoftwareGPU::kWidth * SoftwareGPU::kHeight;
  uint32_t tested = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source + " -> " + c.destination);
    QORProfileRef from = open(c.source), to = open(c.destination);
    if (from == nullptr || to == nullptr) {
      std::printf("SKIPPED: %s -> %s, a profile is missing\n", c.source.c_str(), c.destination.c_str());
      continue;
    }
    QORTransformRef exact = nullptr, t = nullptr;
    ASSERT_EQ(makeColor(&exact, from, to, 0, nullptr), 0u);
    Keep(exact);
    const uint32_t options[] = {1, QOR_OPT_OPTL, c.optL};
    ASSERT_EQ(optimize(&t, exact, reinterpret_cast<const QOROptionList*>(options)), 0u);
    Keep(t);
    const std::string cls = typeid(*Internal(t)).name();
    SCOPED_TRACE(cls);
    ASSERT_NE(t, exact) << "no optimized class";

    // Native input pixels and the same colours as the shader reads them (65535 = 1.0).
    const bool xyzIn = c.in == QORPacking_PXYZ, grayIn = c.in == QORPacking_g8k0;
    const uint32_t inBytes = xyzIn ? 8 : grayIn ? 1 : 4;
    std::vector<uint8_t> native(size_t(n) * inBytes);
    std::vector<uint16_t> input(size_t(n) * 4, 65535);
    uint32_t seed = 777;
    const auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (uint32_t i = 0; i < n; ++i) {
      if (xyzIn) {
        uint16_t w[4] = {0, uint16_t(next() % 32769), uint16_t(next() % 32769), uint16_t(next() % 32769)};
        std::memcpy(&native[size_t(i) * 8], w, 8);
        for (int k = 0; k < 3; ++k) input[i * 4 + k] = uint16_t(std::min(65535u, uint32_t(w[k + 1]) * 2));
      } else if (grayIn) {
        native[i] = uint8_t(next());
        for (int k = 0; k < 3; ++k) input[i * 4 + k] = uint16_t(native[i] * 257);
      } else {
        for (int k = 0; k < 4; ++k) native[i * 4 + k] = uint8_t(next());
        for (int k = 0; k < 4; ++k) {
          const uint8_t v = native[i * 4 + k];
          if (c.in == QORPacking_cmyk)
            input[i * 4 + k] = uint16_t((255 - v) * 257);
          else if (c.in == QORPacking_plab && (k == 1 || k == 2))
            input[i * 4 + k] = uint16_t(native[i * 4 + k + 1] * 256);  // the kernels put a*, b* code v at v/256
          else if (k < 3)
            input[i * 4 + k] = uint16_t(native[i * 4 + k + 1] * 257);
        }
      }
    }
    const bool xyzOut = c.out == QORPacking_PXYZ, grayOut = c.out == QORPacking_g8k0;
    // From XYZ the shader computes Lab and puts a* and b* code v at v/255 of the Lab grid, the
    // kernels at v/256 (as both are specified): up to a tenth of a node apart.
    const double tolerance = xyzIn && !xyzOut && c.destination != "sRGB" ? 10.0 : 2.0;
    std::vector<uint8_t> cpu(size_t(n) * (xyzOut ? 8 : grayOut ? 1 : 4));
    ASSERT_EQ(apply(t, native.data(), cpu.data(), n, c.in, c.out, nullptr), 0u);
    const std::vector<float> gpuOut = RunShader(gpu, t, QOR_SHADER_GLSL, input);
    ASSERT_EQ(gpuOut.size(), size_t(n) * 4);
    double worst = 0;
    uint32_t worstPixel = 0, within = 0;
    for (uint32_t i = 0; i < n; ++i) {
      double d = 0;
      if (xyzOut) {
        uint16_t w[4];
        std::memcpy(w, &cpu[size_t(i) * 8], 8);
        // 'PXYZ' saturates just below 2.0; the GPU's floats do not.
        for (int k = 0; k < 3; ++k)
          d = std::max(d, std::abs(w[k + 1] / 32768.0 - std::clamp(double(gpuOut[i * 4 + k]), 0.0, 65535.0 / 32768)) / 0.01);
      } else if (grayOut) {
        d = std::abs(cpu[i] - gpuOut[i * 4] * 255.0) / tolerance;
      } else if (c.out == QORPacking_cmyk) {
        for (int k = 0; k < 4; ++k) d = std::max(d, std::abs((255 - cpu[i * 4 + k]) - gpuOut[i * 4 + k] * 255.0) / tolerance);
      } else {
        for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(cpu[i * 4 + k + 1] - gpuOut[i * 4 + k] * 255.0) / tolerance);
      }
      within += d <= 1.0;
      if (d > worst) {
        worst = d;
        worstPixel = i;
      }
    }
    // The GPU filters with its own weights: a few pixels where a table changes steeply may
    // differ more, never far.
    EXPECT_GE(within, n * 99 / 100) << within << " of " << n << " within the tolerance";
    EXPECT_LE(worst, 5.0) << "worst pixel " << worstPixel << " at " << worst << " times the tolerance";
    std::printf("%-70s %4u/%u within, worst %.2f x tolerance\n", cls.substr(0, 70).c_str(), within, n, worst);
    ++tested;
  }
  EXPECT_GT(tested, 0u);
#endif
}

// The two over-range classes on float colours from -0.5 to 1.5. The table class agrees with
// its CPU path within 2e-3. The matrix class's CPU path is the exact transform out of range,
// which its sampled curves cannot follow beyond 1: it is compared with the arithmetic of its
// decomposition within 1e-3 instead, and with the CPU path within 2/255 in range.
TEST_F(GPUShaders, OverRangeClasses) {
#if !QOR_HAVE_EGL
  GTEST_SKIP() << "SKIPPED: built without EGL and OpenGL (libegl-dev, libgl-dev)";
#else
  SoftwareGPU gpu;
  if (!gpu.Ready()) GTEST_SKIP() << "SKIPPED: no EGL device could be made (Mesa llvmpipe, libegl-mesa0)";
  QORProfileRef wide = OpenFile("/usr/share/color/icc/colord/WideGamutRGB.icc");
  if (wide == nullptr) GTEST_SKIP() << "SKIPPED: colord's WideGamutRGB.icc is missing";
  auto makeColor = Proc<QOR_MakeColorTransformProc2>("MakeColorTransform");
  QORTransformRef exact = nullptr;
  const uint32_t options[] = {1, QOR_OPT_OVRN, 100};
  ASSERT_EQ(makeColor(&exact, srgb, wide, 0, reinterpret_cast<const QOROptionList*>(options)), 0u);
  Keep(exact);
  QORFloatCurvesMatrixCurvesBlock block{};
  QORTransform* classes[2] = {};
  {
    QOREngineLock lock(engine);
    classes[0] = NewOptimizedRGBtoRGBOverRange(Internal(exact), 0);
    if (Internal(exact)->GetFloatCurvesMatrixCurves(&block))
      classes[1] = NewOptimizedMatrixRGBtoRGBOverRange(Internal(exact), block);
  }
  ASSERT_NE(classes[1], nullptr) << "no float decomposition of sRGB to WideGamutRGB";
  const uint32_t n = SoftwareGPU::kWidth * SoftwareGPU::kHeight;
  std::vector<float> native(size_t(n) * 4), input(size_t(n) * 4, 1.0f);
  uint32_t seed = 4242;
  for (uint32_t i = 0; i < n; ++i)
    for (int k = 1; k < 4; ++k) {
      seed = seed * 1103515245u + 12345u;
      const float v = -0.5f + 2.0f * float(seed >> 8) / float(1u << 24);
      native[i * 4 + k] = v;
      input[i * 4 + k - 1] = v;
    }
  for (QORTransform* c : classes) {
    QORTransformRef t = Keep(c);
    SCOPED_TRACE(typeid(*c).name());
    std::vector<float> cpu(size_t(n) * 4);
    ASSERT_EQ(apply(t, native.data(), cpu.data(), n, QORPacking_fRGB, QORPacking_fRGB, nullptr), 0u);
    const std::vector<float> gpuOut = RunShader(gpu, t, QOR_SHADER_GLSL, input);
    ASSERT_EQ(gpuOut.size(), size_t(n) * 4);
    const bool table = c == classes[0];
    uint32_t within = 0;
    double worst = 0;
    for (uint32_t i = 0; i < n; ++i) {
      bool inRange = true;
      for (int k = 1; k < 4; ++k) inRange = inRange && native[i * 4 + k] >= 0.0f && native[i * 4 + k] <= 1.0f;
      double reference[3];
      OverRangeReference(block, &native[i * 4 + 1], reference);
      double d = 0;
      for (int k = 0; k < 3; ++k) {
        if (table) {
          d = std::max(d, std::abs(double(cpu[i * 4 + k + 1]) - gpuOut[i * 4 + k]) / 2e-3);
          continue;
        }
        d = std::max(d, std::abs(reference[k] - gpuOut[i * 4 + k]) / 1e-3);
        if (inRange) d = std::max(d, std::abs(double(cpu[i * 4 + k + 1]) - gpuOut[i * 4 + k]) / (2.0 / 255));
      }
      within += d <= 1.0;
      worst = std::max(worst, d);
    }
    std::printf("%-70s %4u/%u within, worst %.2f x tolerance\n", typeid(*c).name(), within, n, worst);
    EXPECT_GE(within, n * 99 / 100);
    EXPECT_LE(worst, 5.0);
  }
#endif
}
