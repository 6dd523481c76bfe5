// Agreement with Little CMS 2: the same pixels converted between the same profiles by both
// engines, every intent with and without black point compensation, for 8-bit, 16-bit and
// float buffers. Both results are read through one Little CMS transform of the measuring
// profile to Lab, and the largest Delta E 2000 of each case must stay within its bound.
//
// The engine is reached through the broker and QORInterface2 only. The bytes of the built-in
// CMYK profile 'pel5' come from ProfileFromCode and ProfileData, so that Little CMS reads the
// very profile; the engine opens them through MakeBufferProfile like every other profile.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine_host.h"
#include "lcms_fixtures.h"
#include "lcms_reference.h"
#include "temp_dir.h"

namespace {

const char* const kDebian[][2] = {
    {"debian_srgb_v4", "/usr/share/color/icc/colord/sRGB.icc"},
    {"debian_srgb_v2", "/usr/share/color/icc/sRGB.icc"},
    {"debian_prophoto_v2", "/usr/share/color/argyll/ref/ProPhoto.icm"},
    {"debian_prophoto_v4", "/usr/share/color/icc/colord/ProPhotoRGB.icc"},
    {"debian_lstar_v2", "/usr/share/color/icc/LStar-RGB.icc"},
    {"debian_gray_v2", "/usr/share/color/icc/Gray.icc"},
};

// One cross-check: source to destination (none for a device link) at a depth, every intent
// 0-3 with and without black point compensation; results are compared through `measure`.
struct Case {
  const char* source;
  const char* destination;  // "" for a device link
  const char* measure;
  Depth depth;
  double bound;  // largest Delta E 2000 allowed
  bool optimize = false;  // the engine's optimized transform against Little CMS's default one
  bool fppf = false;      // the engine reads the float tags, as Little CMS always does
  const double (*settingBounds)[2] = nullptr;  // by intent and compensation, in place of bound
};

// 'pel5' (7-point lut8 grids) to sRGB in 8 bits, by intent and compensation. Without
// compensation the two engines' four-input interpolations differ across a 7-point cell as for
// sRGB to 'pel5', with one code value of 8-bit sRGB in the dark end on top: 2.5. With it, the
// press black (L* 12.3, Y 0.014) is scaled to 0, which steepens L* at the press black by
// about 1.4 (903.3 / (116/3 * Y^(-2/3))): 3.5. Absolute colorimetric ignores compensation.
// Perceptual and saturation are not compared (the black estimates differ).
constexpr double kPel5ToSRGBBounds[4][2] = {{0, 0}, {2.5, 3.5}, {0, 0}, {2.5, 2.5}};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.source << " -> " << (*c.destination ? c.destination : "(link)") << ", " << DepthName(c.depth)
      << (c.optimize ? ", optimized" : "");
}

// Bounds: matrix/TRC pairs are exact evaluations on both sides, so 8-bit results may differ by
// the rounding of one code value (more than 1 in the dark end of wide-gamut spaces) and finer
// samples by far less. Table-based profiles add the differences of the two engines'
// interpolation (this engine: trilinear for Lab inputs and quadrilinear for four inputs,
// Little CMS: tetrahedral), which grow with the grid spacing: 9-point lut8 grids and the
// 7-point CMYK grids of 'pel5' get more room than 17-point lut16 grids.
const Case kCases[] = {
    // matrix/TRC to matrix/TRC
    {"debian_srgb_v4", "debian_prophoto_v4", "debian_prophoto_v4", Depth::k8, 1.5},
    {"debian_srgb_v4", "debian_prophoto_v4", "debian_prophoto_v4", Depth::k16, 0.5},
    {"debian_srgb_v4", "debian_prophoto_v4", "debian_prophoto_v4", Depth::kFloat, 0.5},
    {"debian_srgb_v2", "debian_prophoto_v4", "debian_prophoto_v4", Depth::k8, 1.5},
    {"debian_srgb_v2", "debian_prophoto_v4", "debian_prophoto_v4", Depth::k16, 0.5},
    {"debian_prophoto_v2", "debian_lstar_v2", "debian_lstar_v2", Depth::k8, 1.5},
    {"debian_prophoto_v2", "debian_lstar_v2", "debian_lstar_v2", Depth::kFloat, 0.5},
    {"matrix_rgb_v2", "matrix_rgb_v4", "matrix_rgb_v4", Depth::k8, 1.5},
    {"matrix_rgb_v2", "matrix_rgb_v4", "matrix_rgb_v4", Depth::k16, 0.5},
    {"matrix_rgb_v2", "matrix_rgb_v4", "matrix_rgb_v4", Depth::kFloat, 0.5},
    // Little CMS's default 8-bit matrix/TRC transform runs through 8-bit-indexed tables and a
    // fixed-point matrix: in the dark end of ProPhoto that is one more code value of rounding.
    {"debian_srgb_v4", "debian_prophoto_v4", "debian_prophoto_v4", Depth::k8, 2.5, true},
    // gray
    {"debian_gray_v2", "debian_srgb_v4", "debian_srgb_v4", Depth::k8, 1.5},
    {"gray_v4", "gray_v2", "gray_v2", Depth::k16, 0.5},
    {"debian_srgb_v4", "gray_v4", "gray_v4", Depth::k8, 1.5},
    {"debian_srgb_v4", "gray_v4", "gray_v4", Depth::kFloat, 0.5},
    // RGB table profiles (lut8, lut16, lutAtoB/lutBtoA, multi-process elements)
    {"debian_srgb_v4", "lut16_rgb_lab", "lut16_rgb_lab", Depth::k8, 2.0},
    {"debian_srgb_v4", "lut16_rgb_lab", "lut16_rgb_lab", Depth::k16, 1.0},
    {"lut8_rgb_lab", "debian_srgb_v4", "debian_srgb_v4", Depth::k8, 2.0},
    {"lut8_rgb_xyz", "matrix_rgb_v2", "matrix_rgb_v2", Depth::k16, 2.0},
    {"lut16_rgb_xyz", "matrix_rgb_v2", "matrix_rgb_v2", Depth::kFloat, 1.0},
    {"lutatob_rgb_lab", "lutatob_rgb_xyz", "lutatob_rgb_xyz", Depth::k8, 2.0},
    {"lutatob_rgb_lab", "lutatob_rgb_xyz", "lutatob_rgb_xyz", Depth::k16, 1.0},
    {"mpe_rgb_xyz", "debian_srgb_v4", "debian_srgb_v4", Depth::kFloat, 1.0, false, true},
    // CMYK table profiles
    {"debian_srgb_v4", "cmyk_press", "cmyk_press", Depth::k8, 2.5},
    {"debian_srgb_v4", "cmyk_press", "cmyk_press", Depth::k16, 1.5},
    {"cmyk_press", "debian_srgb_v4", "debian_srgb_v4", Depth::k8, 2.0},
    {"cmyk_press", "debian_prophoto_v4", "debian_prophoto_v4", Depth::k16, 1.5},
    {"debian_srgb_v4", "pel5", "pel5", Depth::k8, 2.5},
    {"debian_srgb_v4", "pel5", "pel5", Depth::k16, 1.5},
    {"pel5", "debian_srgb_v4", "debian_srgb_v4", Depth::k8, 0, false, false, kPel5ToSRGBBounds},
    {"debian_srgb_v4", "cmyk_press", "cmyk_press", Depth::k8, 2.5, true},
    // device links (RGB to the press)
    {"device_link_v2", "", "cmyk_press", Depth::k8, 2.0},
    {"device_link_v4", "", "cmyk_press", Depth::k16, 1.0},
};

uint32_t HeaderSpace(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

uint32_t HeaderVersion(const std::vector<uint8_t>& bytes) { return bytes[8]; }

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return bytes.size() >= 128;
}

class CrossCheck : public ::testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() {
    profiles_ = new std::map<std::string, std::vector<uint8_t>>();
    for (const auto& debian : kDebian) {
      std::vector<uint8_t> bytes;
      if (ReadFile(debian[1], bytes)) (*profiles_)[debian[0]] = bytes;
    }
    const TempDir dir("qor_crosscheck");
    if (!dir.Path().empty() && LcmsFixturesAvailable()) {
      for (FixtureKind kind : AllFixtureKinds()) {
        std::vector<uint8_t> bytes;
        if (!ReadFile(WriteFixtureProfile(kind, dir.Path()), bytes)) continue;
        (*profiles_)[FixtureKindName(kind)] = bytes;
      }
    }
    EngineHost engine;
    std::vector<uint8_t> bytes;
    if (engine.Ok() && engine.BuiltInBytes(FourCC("pel5"), bytes) == 0) (*profiles_)["pel5"] = bytes;
  }
  static void TearDownTestSuite() {
    delete profiles_;
    profiles_ = nullptr;
  }

  static const std::vector<uint8_t>* Bytes(const std::string& name) {
    auto it = profiles_->find(name);
    return it == profiles_->end() ? nullptr : &it->second;
  }

  static std::map<std::string, std::vector<uint8_t>>* profiles_;
};

std::map<std::string, std::vector<uint8_t>>* CrossCheck::profiles_ = nullptr;



bool HasTag(const std::vector<uint8_t>& bytes, uint32_t signature) {
  const uint32_t count = HeaderSpace(bytes, 128);
  for (uint64_t i = 0; i < count && 132 + 12 * (i + 1) <= bytes.size(); ++i) {
    if (HeaderSpace(bytes, 132 + 12 * i) == signature) return true;
  }
  return false;
}

bool IsTableBased(const std::vector<uint8_t>& bytes) {
  return HasTag(bytes, FourCC("A2B0")) || HasTag(bytes, FourCC("B2A0"));
}

// D2Bx/B2Dx tags and no lut, matrix/TRC or gray TRC tag.
bool OnlyFloatTransformTags(const std::vector<uint8_t>& bytes) {
  const bool floats = HasTag(bytes, FourCC("D2B0")) || HasTag(bytes, FourCC("B2D0"));
  return floats && !IsTableBased(bytes) && !HasTag(bytes, FourCC("rXYZ")) && !HasTag(bytes, FourCC("kTRC"));
}

// Settings whose meaning differs between the two engines are not compared:
// - Without compensation in perceptual and saturation rendering, Little CMS compensates on its
//   own whenever a version 4 profile takes part. For version 4 tables it uses the reference
//   black and for matrix/TRC and gray TRC profiles their own black, as this engine scales; for
//   a version 2 table profile it estimates a black where this engine takes none.
// - With compensation, Little CMS estimates the destination black of a table profile as it
//   does a source's when the profile lacks the intent's own B2A tag; this engine runs its
//   round trip through the B2A0 it falls back to.
// - With compensation in perceptual or saturation rendering, Little CMS takes the source black
//   of a CMYK output profile from its darkest colorant; this engine from a round trip through
//   the perceptual tables.
// - With compensation in relative colorimetric rendering, this engine starts the destination
//   black of a CMYK table profile from the perceptual round trip of the Lab black with the
//   chroma it comes back with, and fits the round trip along the line from there to the
//   neutral white; Little CMS makes that start neutral and keeps its ramp neutral.
// - With compensation, this engine estimates black points through probe transforms that read
//   the integer transform tags only, so it refuses ('bPro') a profile whose only transform
//   tags are float ones; Little CMS estimates through the float tags.
bool DefinedAlike(const std::vector<uint8_t>& src, const std::vector<uint8_t>* dst, uint32_t intent, bool bpc) {
  const bool v4 = HeaderVersion(src) >= 4 || (dst != nullptr && HeaderVersion(*dst) >= 4);
  const bool colorimetric = intent == 1 || intent == 3;
  auto version2Table = [](const std::vector<uint8_t>& p) { return HeaderVersion(p) < 4 && IsTableBased(p); };
  if (!bpc) return !v4 || colorimetric || (dst != nullptr && !version2Table(src) && !version2Table(*dst));
  if (intent == 3 || dst == nullptr) return true;
  if (OnlyFloatTransformTags(src) || OnlyFloatTransformTags(*dst)) return false;
  const uint32_t b2a = QOR_FOURCC('B', '2', 'A', '0' + intent);
  if (IsTableBased(*dst) && !HasTag(*dst, b2a)) return false;
  if (intent == 1 && IsTableBased(*dst) && HeaderSpace(*dst, 16) == FourCC("CMYK")) return false;
  const bool cmykOutputSource = HeaderSpace(src, 16) == FourCC("CMYK") && HeaderSpace(src, 12) == FourCC("prtr");
  return !(cmykOutputSource && (intent == 0 || intent == 2));
}

// Marks of settings that are not measured.
constexpr double kNotCompared = -2;
constexpr double kBothRefuse = -3;  // the profiles have no tag for the intent in either engine

struct Measured {
  double worst[4][2] = {};  // intent, compensation
  std::string failure;
};

// The engine's result and Little CMS's for one intent and compensation setting.
bool RunOne(EngineHost& engine, const Case& c, const std::vector<uint8_t>& srcBytes,
            const std::vector<uint8_t>* dstBytes, cmsHPROFILE measure, uint32_t intent, bool bpc, double& worst,
            std::string& failure) {
  const bool link = dstBytes == nullptr;
  const uint32_t srcSpace = HeaderSpace(srcBytes, 16);
  const uint32_t dstSpace = link ? HeaderSpace(srcBytes, 20) : HeaderSpace(*dstBytes, 16);
  uint32_t count = 0;
  const std::vector<uint8_t> input = GridSamples(srcSpace, c.depth, count);
  const size_t outSize = size_t{count} * SpaceChannels(dstSpace) * DepthBytes(c.depth);

  // This engine.
  QORProfileRef src = nullptr, dst = nullptr;
  QORTransformRef exact = nullptr, optimized = nullptr;
  std::vector<uint8_t> ours(outSize);
  const char* step = "MakeBufferProfile";
  uint32_t code = engine.MakeProfile(srcBytes, &src);
  if (code == 0 && !link) code = engine.MakeProfile(*dstBytes, &dst);
  if (code == 0) {
    step = "MakeColorTransform";
    code = engine.MakeTransform(src, dst, intent, bpc, c.fppf, &exact);
  }
  if (code == 0 && c.optimize) {
    step = "OptimizeTransform";
    code = engine.Optimize(exact, &optimized);
  }
  QORTransformRef use = optimized != nullptr ? optimized : exact;
  if (code == 0) {
    step = c.depth == Depth::k8 ? "ApplyTransform" : "ApplyGeneral";
    if (c.depth == Depth::k8) {
      const uint32_t packing[] = {FourCC("g8k0"), FourCC("rgb "), FourCC("cmyk")};
      auto pick = [&](uint32_t space) { return space == FourCC("GRAY") ? packing[0] : space == FourCC("CMYK") ? packing[2] : packing[1]; };
      code = engine.ApplyPacked(use, input.data(), ours.data(), count, pick(srcSpace), pick(dstSpace));
    } else {
      code = engine.ApplyInterleaved(use, srcSpace, input.data(), dstSpace, ours.data(), count, DepthBytes(c.depth));
    }
  }
  engine.Release(optimized);
  engine.Release(exact);
  engine.Release(dst);
  engine.Release(src);

  // Little CMS.
  cmsHPROFILE a = cmsOpenProfileFromMem(srcBytes.data(), static_cast<cmsUInt32Number>(srcBytes.size()));
  cmsHPROFILE b = link ? nullptr : cmsOpenProfileFromMem(dstBytes->data(), static_cast<cmsUInt32Number>(dstBytes->size()));
  cmsUInt32Number flags = cmsFLAGS_NOCACHE | (c.optimize ? 0 : cmsFLAGS_NOOPTIMIZE);
  if (bpc) flags |= cmsFLAGS_BLACKPOINTCOMPENSATION;
  cmsHPROFILE chain[2] = {a, b};
  cmsHTRANSFORM t = cmsCreateMultiprofileTransform(chain, link ? 1 : 2, LcmsFormat(srcSpace, c.depth),
                                                   LcmsFormat(dstSpace, c.depth), intent, flags);
  std::vector<uint8_t> theirs(outSize);
  if (t != nullptr) {
    if (code == 0) cmsDoTransform(t, input.data(), theirs.data(), count);
    cmsDeleteTransform(t);
  }
  if (b != nullptr) cmsCloseProfile(b);
  cmsCloseProfile(a);
  // An intent for which the profiles hold no usable tag: both engines must refuse it.
  if (code == QOR_ERR_BPRO && step == std::string("MakeColorTransform") && t == nullptr) {
    worst = kBothRefuse;
    return true;
  }
  if (code != 0) {
    failure = std::string(step) + " failed with " + CodeString(code) +
              (t == nullptr ? " (Little CMS made no transform either)" : "");
    return false;
  }
  if (t == nullptr) {
    failure = "Little CMS made no transform";
    return false;
  }

  const std::vector<cmsCIELab> labOurs = DeviceToLab(measure, dstSpace, ToUnit(dstSpace, c.depth, ours));
  const std::vector<cmsCIELab> labTheirs = DeviceToLab(measure, dstSpace, ToUnit(dstSpace, c.depth, theirs));
  worst = 0;
  for (size_t i = 0; i < labOurs.size(); ++i) {
    const double d = cmsCIE2000DeltaE(&labOurs[i], &labTheirs[i], 1, 1, 1);
    if (d > worst && std::getenv("XC_DEBUG")) {
      const uint32_t n = SpaceChannels(srcSpace), m = SpaceChannels(dstSpace);
      std::printf("  worst %.2f at %zu: in", d, i);
      for (uint32_t k = 0; k < n; ++k) std::printf(" %u", input[i * n * DepthBytes(c.depth) + k * DepthBytes(c.depth)]);
      std::printf(" ours");
      for (uint32_t k = 0; k < m; ++k) std::printf(" %u", ours[i * m * DepthBytes(c.depth) + k * DepthBytes(c.depth)]);
      std::printf(" theirs");
      for (uint32_t k = 0; k < m; ++k) std::printf(" %u", theirs[i * m * DepthBytes(c.depth) + k * DepthBytes(c.depth)]);
      std::printf("\n");
    }
    worst = std::max(worst, d);
  }
  return true;
}

// One result per case: each intent with and without compensation within the case's bound.
TEST_P(CrossCheck, AgreesWithLittleCMS) {
  const Case& c = GetParam();
  EngineHost engine;
  ASSERT_TRUE(engine.Ok()) << engine.Error();
  const std::vector<uint8_t>* srcBytes = Bytes(c.source);
  const std::vector<uint8_t>* dstBytes = *c.destination ? Bytes(c.destination) : nullptr;
  const std::vector<uint8_t>* measureBytes = Bytes(c.measure);
  if (srcBytes == nullptr || (*c.destination && dstBytes == nullptr) || measureBytes == nullptr)
    GTEST_SKIP() << "a profile is not installed";
  cmsHPROFILE measure = cmsOpenProfileFromMem(measureBytes->data(), static_cast<cmsUInt32Number>(measureBytes->size()));
  ASSERT_NE(measure, nullptr);
  Measured m;
  bool failed = false, exceeded = false;
  for (uint32_t intent = 0; intent < 4; ++intent) {
    for (int bpc = 0; bpc < 2; ++bpc) {
      if (!DefinedAlike(*srcBytes, dstBytes, intent, bpc != 0)) {
        m.worst[intent][bpc] = kNotCompared;
        continue;
      }
      std::string failure;
      const bool ok = RunOne(engine, c, *srcBytes, dstBytes, measure, intent, bpc != 0, m.worst[intent][bpc], failure);
      EXPECT_TRUE(ok) << "intent " << intent << (bpc ? " with" : " without") << " compensation: " << failure;
      if (!ok) {
        m.worst[intent][bpc] = -1;
        failed = true;
      }
      const double bound = c.settingBounds != nullptr ? c.settingBounds[intent][bpc] : c.bound;
      if (m.worst[intent][bpc] > bound) exceeded = true;
      EXPECT_LE(m.worst[intent][bpc], bound) << "intent " << intent << (bpc ? " with" : " without")
                                             << " compensation";
    }
  }
  cmsCloseProfile(measure);
  // largest Delta E 2000 by intent, without / with compensation; '--' not compared (the two
  // engines define that setting differently), 'none' neither engine builds it.
  std::printf("%-16s %-18s %-7s %-4s ", c.source, *c.destination ? c.destination : "(link)", DepthName(c.depth),
              c.optimize ? "yes" : "no");
  for (uint32_t intent = 0; intent < 4; ++intent) {
    std::printf(" %u:", intent);
    for (int bpc = 0; bpc < 2; ++bpc) {
      const double v = m.worst[intent][bpc];
      if (v == kNotCompared) {
        std::printf("%s   --", bpc ? "/" : " ");
      } else if (v == kBothRefuse) {
        std::printf("%s none", bpc ? "/" : " ");
      } else if (v < 0) {
        std::printf("%s fail", bpc ? "/" : " ");
      } else {
        std::printf("%s%5.2f", bpc ? "/" : " ", v);
      }
    }
  }
  if (c.settingBounds != nullptr)
    std::printf("   by setting %s\n", failed ? "FAILED" : exceeded ? "EXCEEDED" : "ok");
  else
    std::printf("   %4.2f %s\n", c.bound, failed ? "FAILED" : exceeded ? "EXCEEDED" : "ok");
  std::fflush(stdout);
}

// source_destination_depth[_optimized], in the characters test names allow.
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  const Case& c = info.param;
  std::string name = std::string(c.source) + "_to_" + (*c.destination ? c.destination : "link") + "_" +
                     DepthName(c.depth) + (c.optimize ? "_optimized" : "");
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Profiles, CrossCheck, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
