// Every GLSL text the engine writes compiles: each class with a shader at each language that
// yields GLSL, the gamut templates and the over-range matrix text for every curve kind, each
// behind a version line and a wrapper main, checked by glslangValidator. (No Cg or HLSL
// effect compiler is packaged for Debian; those texts have golden tests instead.)
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "optimized/over_range_matrix_shader.h"
#include "optimized/shader_classes.h"
#include "temp_dir.h"
#include "transform/shader_text.h"

namespace {

std::string Validator() {
  FILE* p = popen("command -v glslangValidator", "r");
  if (p == nullptr) return {};
  char line[512] = {};
  const bool got = std::fgets(line, sizeof line, p) != nullptr;
  pclose(p);
  std::string s = got ? line : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

struct Shader {
  std::string label;
  std::string text;
};

// Compiles the function behind "#version 120" with a fragment main that calls it; the
// validator's output when it fails.
std::string Compile(const std::string& validator, const TempDir& dir, const Shader& s, const std::string& name) {
  const std::string path = dir.File("shader.frag");
  std::ofstream(path) << "#version 120\n"
                      << s.text << "void main ()\n{\n\tvec4 color = gl_Color;\n\t" << name
                      << " (color);\n\tgl_FragColor = color;\n}\n";
  const std::string command = validator + " " + path + " 2>&1";
  FILE* p = popen(command.c_str(), "r");
  std::string out;
  char buffer[512];
  while (p != nullptr && std::fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
  const int status = p != nullptr ? pclose(p) : -1;
  return status == 0 ? std::string() : out.empty() ? "validator failed" : out;
}

std::vector<QORFloatCurvesMatrixCurvesBlock> OverRangeBlocks() {
  std::vector<QORFloatCurvesMatrixCurvesBlock> blocks;
  // Every kind on each side, the common-power shortcut and offsets.
  for (uint32_t kind : {1u, 2u, 3u, 4u, 5u, 9u}) {
    auto& b = blocks.emplace_back();
    for (QORFloatCurveSet* set : {&b.input, &b.output})
      for (int c = 0; c < 3; ++c) {
        set->types[c] = kind == 1 && c == 2 ? 3 : kind;
        const float p[8] = {2.4f, 0.95f, 0.05f, 0.08f, kind == 4 && c == 1 ? 0.0f : 0.04f, 0.01f, 0.02f, 0.1f};
        std::copy(p, p + 8, set->parameters[c]);
        set->samples[c][0] = c == 0 ? 0.0f : 0.25f;
      }
    b.matrix[3] = 0.01f;
  }
  auto& common = blocks.emplace_back();
  for (QORFloatCurveSet* set : {&common.input, &common.output})
    for (int c = 0; c < 3; ++c) {
      set->types[c] = 1;
      set->parameters[c][0] = 2.2f;
    }
  return blocks;
}

}  // namespace

TEST(GLSLCompile, EveryTextTheEngineWrites) {
  const std::string validator = Validator();
  if (validator.empty()) GTEST_SKIP() << "SKIPPED: glslangValidator (glslang-tools) is not installed";
  TempDir dir;
  const char* name = "QORTest7";
  std::vector<Shader> shaders;
  for (uint32_t c = 0; c < static_cast<uint32_t>(QORShaderClass::Count); ++c) {
    const auto id = static_cast<QORShaderClass>(c);
    if (id == QORShaderClass::MatrixRGBtoRGBOverRange) continue;
    char buffer[4096];
    QORShaderText text(buffer, sizeof buffer);
    WriteShaderSource(id, kQORShaderGLSL, name, text);
    shaders.push_back({std::string(ShaderClassInfo(id).prefix), text.Text()});
  }
  for (const auto& block : OverRangeBlocks()) {
    static char buffer[8192];
    QORShaderText text(buffer, sizeof buffer);
    WriteOverRangeMatrixShader(block, name, text);
    shaders.push_back({"over-range matrix kind " + std::to_string(block.input.types[0]), text.Text()});
  }
  for (const Shader& s : shaders) {
    ASSERT_FALSE(s.text.empty()) << s.label;
    EXPECT_EQ(Compile(validator, dir, s, name), "") << s.label << "\n" << s.text;
  }
}
