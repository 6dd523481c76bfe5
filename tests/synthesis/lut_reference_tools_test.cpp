// Device links from LUT files that independent tools wrote: ociobakelut bakes one reference
// grade into cube, flame and lustre 3dl and cinespace csp files; ffmpeg's lut3d filter applies
// the cube and 3dl files to a 33^3 grid. The links we make, evaluated by this engine and by
// Little CMS, must give ffmpeg's values (closely at the LUT's own nodes, within the spread of
// different interpolations between them).

#include <gtest/gtest.h>

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "lut_test_support.h"
#include "qor/packing.h"
#include "runtime/path_conversion.h"
#include "synthesis/lut_device_link.h"
#include "temp_dir.h"
#include "transform/transform_procs.h"

namespace {

constexpr uint32_t kGrid = 33;    // ffmpeg's sample grid
constexpr uint32_t kLUTSize = 17; // the baked LUTs; ffmpeg reads 3dl files of 17 points only
// The reference grade, in ociobakelut's own terms.
constexpr const char* kGrade = "--slope 0.9 1.0 1.1 --power 1.5 1.2 0.8 --sat 0.8";

bool RunTool(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The 33^3 grid as ffmpeg takes it: 16-bit samples, red fastest.
std::vector<uint16_t> GridSamples() {
  std::vector<uint16_t> grid;
  for (uint32_t b = 0; b < kGrid; ++b)
    for (uint32_t g = 0; g < kGrid; ++g)
      for (uint32_t r = 0; r < kGrid; ++r)
        for (uint32_t v : {r, g, b}) grid.push_back(static_cast<uint16_t>(std::lround(v * 65535.0 / (kGrid - 1))));
  return grid;
}

std::vector<float> ToUnit(const std::vector<uint16_t>& samples) {
  std::vector<float> out(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) out[i] = samples[i] / 65535.0f;
  return out;
}

// Pixels through the link alone by this engine (float RGB in and out). The float tag of a csp
// link is read when the transform asks for float tags ('fppf').
std::vector<float> EngineApply(QORGlobals* engine, QORProfile* link, const std::vector<float>& rgb) {
  struct {
    uint32_t count = 1;
    QOROptionEntry entry{FourCC("fppf"), 100};
  } floatTags;
  QORTransformRef transform = nullptr;
  EXPECT_EQ(MakeColorTransform(engine, &transform, static_cast<QORPooled*>(link), nullptr, 0,
                               reinterpret_cast<QOROptionList*>(&floatTags)),
            0u);
  if (transform == nullptr) return {};
  const uint32_t n = static_cast<uint32_t>(rgb.size() / 3);
  std::vector<float> in(4 * size_t(n)), out(4 * size_t(n));
  for (uint32_t i = 0; i < n; ++i) std::copy(&rgb[3 * i], &rgb[3 * i] + 3, &in[4 * i + 1]);
  EXPECT_EQ(ApplyTransform(engine, transform, in.data(), out.data(), n, QORPacking_fRGB, QORPacking_fRGB, nullptr), 0u);
  reinterpret_cast<QORPooled*>(transform)->UnReference();  // the handle is the object
  std::vector<float> result(3 * size_t(n));
  for (uint32_t i = 0; i < n; ++i) std::copy(&out[4 * i + 1], &out[4 * i + 4], &result[3 * i]);
  return result;
}

// The same through Little CMS, reading the link's bytes; empty when it cannot open them.
std::vector<float> LcmsApply(const std::vector<uint8_t>& bytes, const std::vector<float>& rgb) {
  cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
  if (profile == nullptr) return {};
  cmsHTRANSFORM t = cmsCreateTransform(profile, TYPE_RGB_FLT, nullptr, TYPE_RGB_FLT, INTENT_PERCEPTUAL,
                                       cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
  cmsCloseProfile(profile);
  if (t == nullptr) return {};
  std::vector<float> out(rgb.size());
  cmsDoTransform(t, rgb.data(), out.data(), static_cast<cmsUInt32Number>(rgb.size() / 3));
  cmsDeleteTransform(t);
  // Little CMS leaves float results unbounded; this engine and ffmpeg's 16-bit output hold 0..1.
  for (float& v : out) v = std::min(1.0f, std::max(0.0f, v));
  return out;
}

struct Spread {
  double atNodes = 0;
  double between = 0;
};

// Largest differences at the 33-grid points that are nodes of the 17-point LUT and elsewhere.
Spread Compare(const std::vector<float>& a, const std::vector<float>& b) {
  Spread s;
  EXPECT_EQ(a.size(), b.size());
  if (a.size() != b.size()) return {1, 1};
  const uint32_t step = (kGrid - 1) / (kLUTSize - 1);
  for (size_t p = 0; p < a.size() / 3; ++p) {
    const uint32_t r = p % kGrid, g = (p / kGrid) % kGrid, bl = static_cast<uint32_t>(p / (kGrid * kGrid));
    const bool node = r % step == 0 && g % step == 0 && bl % step == 0;
    for (uint32_t c = 0; c < 3; ++c) {
      const double d = std::fabs(double(a[3 * p + c]) - b[3 * p + c]);
      double& worst = node ? s.atNodes : s.between;
      if (!(d <= worst)) worst = d;  // NaN is the worst
    }
  }
  return s;
}

class ReferenceLUTs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir("qor_lut_reference");
    const std::string d = dir_->Path();
    const std::string bake = std::string("ociobakelut ") + kGrade + " --cubesize " + std::to_string(kLUTSize);
    ready_ = RunTool(bake + " --format iridas_cube " + d + "/ref.cube") && RunTool(bake + " --format flame " + d + "/flame.3dl") &&
             RunTool(bake + " --format lustre " + d + "/lustre.3dl") && RunTool(bake + " --format cinespace " + d + "/ref.csp");
    if (!ready_) return;
    const std::vector<uint16_t> grid = GridSamples();
    std::ofstream(d + "/grid.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(grid.data()), std::streamsize(grid.size() * 2));
    for (const char* lut : {"ref.cube", "flame.3dl"}) {
      const std::string size = std::to_string(kGrid * kGrid) + "x" + std::to_string(kGrid);
      ready_ = ready_ && RunTool("ffmpeg -nostdin -loglevel error -y -f rawvideo -pix_fmt rgb48le -s " + size + " -i " + d +
                             "/grid.raw -vf lut3d=file=" + d + "/" + lut + ":interp=tetrahedral -f rawvideo -pix_fmt rgb48le " +
                             d + "/" + lut + ".raw");
    }
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(ready_) << "ociobakelut (opencolorio-tools) and ffmpeg must be installed (scripts/install-deps.sh)";
  }

  static std::string Path(const char* name) { return dir_->Path() + "/" + name; }

  // ffmpeg's output for a LUT file, as 0..1 values.
  static std::vector<float> Ffmpeg(const char* lut) {
    const std::vector<uint8_t> raw = ReadFile(Path(lut) + ".raw");
    std::vector<uint16_t> samples(raw.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint16_t(raw[2 * i] | raw[2 * i + 1] << 8);
    return ToUnit(samples);
  }

  QORRef<QORProfile> Link(const char* file, uint32_t lpo) {
    struct {
      uint32_t count = 1;
      QOROptionEntry entry;
    } options{1, {FourCC("lpo "), lpo}};
    auto path = MakeText(e.engine, WidePathFromUTF8(Path(file).c_str()).c_str());
    QORProfile* link = nullptr;
    const uint32_t code = CodeOf([&] {
      link = BuildDeviceLinkFromLUTFile(e.engine, path.Get(), 0, nullptr, reinterpret_cast<QOROptionList*>(&options));
    });
    EXPECT_EQ(code, 0u) << file;
    return QORRef<QORProfile>(link);
  }

  // Our link of the file against ffmpeg's output of `reference`, through both engines.
  void ExpectAgreement(const char* file, uint32_t lpo, const char* reference) {
    QORRef<QORProfile> link = Link(file, lpo);
    ASSERT_NE(link.Get(), nullptr);
    const std::vector<float> grid = ToUnit(GridSamples());
    const std::vector<float> ffmpeg = Ffmpeg(reference);
    const std::vector<float> ours = EngineApply(e.engine, link.Get(), grid);
    const Spread engine = Compare(ours, ffmpeg);
    EXPECT_LE(engine.atNodes, 1e-3) << file << " through this engine";
    EXPECT_LE(engine.between, 1.0 / 200) << file << " through this engine";
    const std::vector<float> lcms = LcmsApply(ProfileBytes(link.Get()), grid);
    ASSERT_FALSE(lcms.empty()) << file << ": Little CMS cannot open the link";
    const Spread little = Compare(lcms, ffmpeg);
    EXPECT_LE(little.atNodes, 1e-3) << file << " through Little CMS";
    EXPECT_LE(little.between, 1.0 / 200) << file << " through Little CMS";
  }

  LUTEngine e;
  static TempDir* dir_;
  static bool ready_;
};

TempDir* ReferenceLUTs::dir_ = nullptr;
bool ReferenceLUTs::ready_ = false;

TEST_F(ReferenceLUTs, CubeReadWithRedFastestAgreesWithFfmpeg) { ExpectAgreement("ref.cube", 100, "ref.cube"); }

TEST_F(ReferenceLUTs, FlameAndLustre3dlAgreeWithFfmpeg) {
  ExpectAgreement("flame.3dl", 0, "flame.3dl");
  // ffmpeg cannot read the lustre header; the lustre file holds the same grade.
  ExpectAgreement("lustre.3dl", 0, "flame.3dl");
}

TEST_F(ReferenceLUTs, CubeReadWithTheDefaultOrderSwapsRedAndBlue) {
  QORRef<QORProfile> link = Link("ref.cube", 0);
  ASSERT_NE(link.Get(), nullptr);
  const Spread s = Compare(EngineApply(e.engine, link.Get(), ToUnit(GridSamples())), Ffmpeg("ref.cube"));
  EXPECT_GT(s.atNodes, 0.05);
}

TEST_F(ReferenceLUTs, CspAndCubeLinksOfOneGradeAgree) {
  QORRef<QORProfile> cube = Link("ref.cube", 100);
  QORRef<QORProfile> csp = Link("ref.csp", 0);
  ASSERT_NE(cube.Get(), nullptr);
  ASSERT_NE(csp.Get(), nullptr);
  std::vector<float> grid;
  for (uint32_t b = 0; b < kLUTSize; ++b)
    for (uint32_t g = 0; g < kLUTSize; ++g)
      for (uint32_t r = 0; r < kLUTSize; ++r)
        for (uint32_t v : {r, g, b}) grid.push_back(float(v) / (kLUTSize - 1));
  // The csp link's float elements keep values above 1 that the 16-bit link clamps.
  auto clamped = [](std::vector<float> v) {
    for (float& x : v) x = std::min(1.0f, std::max(0.0f, x));
    return v;
  };
  const std::vector<float> a = EngineApply(e.engine, cube.Get(), grid);
  const std::vector<float> b = clamped(EngineApply(e.engine, csp.Get(), grid));
  ASSERT_EQ(a.size(), b.size());
  double worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::fabs(double(a[i]) - b[i]));
  EXPECT_LE(worst, 1e-3);
  // Little CMS reads the csp link's multi-process elements to the same values.
  const std::vector<float> lcms = LcmsApply(ProfileBytes(csp.Get()), grid);
  ASSERT_EQ(lcms.size(), b.size());
  double lcmsWorst = 0;
  for (size_t i = 0; i < b.size(); ++i) lcmsWorst = std::max(lcmsWorst, std::fabs(double(lcms[i]) - b[i]));
  EXPECT_LE(lcmsWorst, 1e-3);
}

}  // namespace
