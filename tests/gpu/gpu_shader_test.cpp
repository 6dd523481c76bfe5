// Shaders executed on Mesa's software renderer: for each transform with a shader, its shader
// is made through the broker stand-in, every parameter is uploaded exactly as its description
// says, test colours are drawn through the function, and the result is compared with the CPU
// path of the same transform. Without an EGL device the test says it is skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "optimized/gamut_threshold.h"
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
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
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

  // Draws the 64 x 64 input colours (RGBA8, row by row) through the program; the output RGBA8.
  std::vector<uint8_t> Draw(GLuint program, const std::vector<uint8_t>& input) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, input.data());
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
    std::vector<uint8_t> out(kWidth * kHeight * 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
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
    std::vector<uint8_t> native(n * 4), rgba(n * 4);
    uint32_t seed = 12345;
    for (uint32_t i = 0; i < n * 4; ++i) native[i] = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
    for (uint32_t i = 0; i < n; ++i)
      for (uint32_t k = 0; k < 4; ++k) {
        const uint8_t v = native[i * 4 + k];
        if (c.packing == QORPacking_cmyk)
          rgba[i * 4 + k] = uint8_t(255 - v);  // the shader reads ink amounts
        else
          rgba[i * 4 + k] = k < 3 ? native[i * 4 + k + 1] : 255;
      }
    std::vector<uint8_t> verdict(n), graded(n);
    ASSERT_EQ(apply(t, native.data(), verdict.data(), n, c.packing, QORPacking_g8k0, nullptr), 0u);
    {
      const QORGradedGamutScope scope;
      ASSERT_EQ(apply(t, native.data(), graded.data(), n, c.packing, QORPacking_g8k0, nullptr), 0u);
    }

    DUXContainerRef shader = nullptr;
    ASSERT_EQ(newShader(QOR_SHADER_GLSL, t, nullptr, &shader), nullptr);
    QORStringRef name = nullptr, source = nullptr;
    ASSERT_EQ(strings(shader, &name, &source, nullptr), nullptr);
    const std::string function = reinterpret_cast<QORString*>(name)->ASCII();
    const std::string text = reinterpret_cast<QORString*>(source)->ASCII();
    reinterpret_cast<QORString*>(name)->UnReference();
    reinterpret_cast<QORString*>(source)->UnReference();
    GLuint program = 0;
    ASSERT_EQ(gpu.Program(text, function, &program), "");
    glUseProgram(program);
    uint32_t count = 0;
    ASSERT_EQ(numParameters(shader, &count), nullptr);
    for (uint32_t i = 0; i < count; ++i) {
      QORShaderParameterDesc d{};
      ASSERT_EQ(parameter(shader, i, &d), nullptr);
      const std::string pname = reinterpret_cast<QORString*>(d.name)->ASCII();
      reinterpret_cast<QORString*>(d.name)->UnReference();
      gpu.Upload(program, d, pname, GLint(i + 1));
    }
    const std::vector<uint8_t> out = gpu.Draw(program, rgba);
    glUseProgram(0);
    glDeleteProgram(program);
    release(shader);

    uint32_t agree = 0, clear = 0, clearAgree = 0, gpuInside = 0;
    for (uint32_t i = 0; i < n; ++i) {
      const bool gpuIn = out[i * 4] >= 128, cpuIn = verdict[i] == 255;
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
