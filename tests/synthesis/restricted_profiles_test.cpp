// Restricted profiles for version 2 and JPEG 2000 readers through their procedures: what is
// handed back, the tags and types the new profiles hold, and Little CMS's reading of them.

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "lcms_fixtures.h"
#include "profile/builtin_profiles.h"
#include "profile/memory_profile.h"
#include "profile/profile_builder.h"
#include "profile/transform_tag.h"
#include "synthesis/lut16_params.h"
#include "synthesis/restricted_profile_writers.h"
#include "transform/construction.h"
#include "transform/qor_transform.h"
#include "synthesis/postscript_procs.h"
#include "synthesis_test_support.h"
#include "temp_dir.h"

namespace {

// Adopt takes the same two casts backwards, so both must go through the same base.
QORProfileRef Handle(QORProfile* p) { return reinterpret_cast<QORProfileRef>(static_cast<QORPooled*>(p)); }

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct Directory {
  std::vector<uint32_t> signatures, types;
};
// Walks the tag table of an ICC profile: the count is at byte 128 and each 12-byte entry holds
// signature, offset and size, so entry 2 starts at 132 + 24 = 156. The type is the first four
// bytes of the data at that offset. Offsets are followed as they stand, so this is for profiles
// the procedures have just written.
Directory Tags(const std::vector<uint8_t>& b) {
  Directory d;
  const uint32_t count = BE32At(&b[128]);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = &b[132 + 12 * i];
    d.signatures.push_back(BE32At(e));
    d.types.push_back(BE32At(&b[BE32At(e + 4)]));
  }
  return d;
}

// Worst Delta E 2000 between two profiles (device to Lab, relative colorimetric) over a 16^n
// grid through Little CMS.
double Worst(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint32_t channels) {
  LcmsProfile pa(a), pb(b);
  // Infinity makes an unreadable profile fail the caller's EXPECT_LT.
  if (pa.handle == nullptr || pb.handle == nullptr) return INFINITY;
  // BYTES_SH(0) stands for 8-byte doubles in Little CMS. The format names no colour space, so ink
  // values also run from 0 to 1 here, not to 100.
  const cmsUInt32Number format = FLOAT_SH(1) | CHANNELS_SH(channels) | BYTES_SH(0);
  std::vector<double> grid;
  // A single channel can afford 256 steps, which follow a gray curve closely; four channels at 16
  // steps already give 65536 colours.
  const int n = channels == 1 ? 256 : 16;
  const int total = int(std::pow(n, channels));
  // The digits of i in base n are the channel steps, lowest digit first: with three channels 291
  // is 3, 2, 1, which gives 3/15, 2/15 and 1/15.
  for (int i = 0; i < total; ++i)
    for (uint32_t d = 0, rest = uint32_t(i); d < channels; ++d, rest /= uint32_t(n))
      grid.push_back((rest % uint32_t(n)) / double(n - 1));
  return WorstDeltaE2000(LcmsConvert(pa.handle, format, grid, channels, true),
                         LcmsConvert(pb.handle, format, grid, channels, true));
}

// Whether this build makes gamut tests (the 'gamt' tag samples one).
bool GamutTestsAvailable(QORProfile* p) {
  // Tries to make a Lab to device transform with a gamut test and drops it at once; the attempt
  // itself is the answer. QOR_ERR_NIMP alone means unavailable, and other codes are rethrown so
  // that they fail the test instead of skipping it.
  QORRef<QORProfile> lab(BuiltInLabProfile(p->Engine(), 0));
  QORTransformFlags flags;
  try {
    QORRef<QORTransform> t(MakeTransformFromProfiles(lab.Get(), p, 1, 0, flags, 0, 0, kQORGamutTest));
  } catch (const QORException& e) {
    if (e.Code() == QOR_ERR_NIMP) return false;
    throw;
  }
  return true;
}

// Engine and folder are made anew for each test. Profiles held in locals of a test body are
// released before the engine goes.
class Restricted : public ::testing::Test {
 protected:
  QORRef<QORProfile> Open(const std::vector<uint8_t>& b) {
    return QORRef<QORProfile>(MakeRAMMemoryProfile(e.engine, b.data(), uint32_t(b.size())));
  }
  LUTEngine e;
  TempDir dir{"qor_restrict"};
};

}  // namespace

TEST_F(Restricted, VersionTwoProfilesComeBackAndOthersAreRewritten) {
  if (!LcmsFixturesAvailable()) GTEST_SKIP();
  const std::vector<uint8_t> v2 = FileBytes(WriteFixtureProfile(FixtureKind::kMatrixRgbV2, dir.Path()));
  QORRef<QORProfile> p2 = Open(v2);
  QORProfileRef out = nullptr;
  // Starts at a value that is neither answer, so an unset flag shows.
  uint32_t flag = 7;
  ASSERT_EQ(RestrictV2Profile(e.engine, Handle(p2.Get()), &out, &flag, nullptr), 0u);
  EXPECT_EQ(flag, 1u);
  EXPECT_EQ(out, Handle(p2.Get()));
  // The handle equals the one passed in but carries a reference of its own; adopting it gives that
  // back, while p2 still holds the profile.
  Adopt(out);

  const std::vector<uint8_t> v4 = FileBytes(WriteFixtureProfile(FixtureKind::kMatrixRgbV4, dir.Path()));
  QORRef<QORProfile> p4 = Open(v4);
  if (!GamutTestsAvailable(p4.Get())) GTEST_SKIP() << "the 'gamt' tag needs gamut tests, not in this build";
  ASSERT_EQ(RestrictV2Profile(e.engine, Handle(p4.Get()), &out, &flag, nullptr), 0u);
  EXPECT_EQ(flag, 0u);
  const std::vector<uint8_t> r = ProfileBytes(Adopt(out).Get());
  // 0x02400000 is version 2.4. The class becomes 'prtr' although the source is a matrix profile,
  // as the result carries lut tags in both directions.
  EXPECT_EQ(BE32At(&r[8]), 0x02400000u);
  EXPECT_EQ(BE32At(&r[12]), FourCC("prtr"));
  const Directory d = Tags(r);
  // Types that came with version 4, such as 'mluc', 'para' and 'mAB ', are absent, so one left
  // over from the source fails here.
  const std::set<uint32_t> v2Types = {FourCC("mft2"), FourCC("desc"), FourCC("text"), FourCC("XYZ "),
                                      FourCC("sf32"), FourCC("data"), FourCC("curv"), FourCC("dtim"), FourCC("chrm")};
  for (size_t i = 0; i < d.types.size(); ++i) EXPECT_TRUE(v2Types.count(d.types[i])) << std::hex << d.types[i];
  EXPECT_LT(Worst(v4, r, 3), 1.0);
  // Equal tables are written once: intents 0 and 2 share a tag (both carry the version 4
  // black conversion), intent 1 has its own; the gamut tag comes last before the texts.
  const auto offsetOf = [&](uint32_t sig) {
    for (size_t i = 0; i < d.signatures.size(); ++i)
      if (d.signatures[i] == sig) return BE32At(&r[132 + 12 * i + 4]);
    // Offset 0 would lie in the header, so it can stand for a missing tag.
    return 0u;
  };
  // Without this check the next line would pass with both tags missing, as 0 == 0.
  EXPECT_NE(offsetOf(FourCC("A2B0")), 0u);
  EXPECT_EQ(offsetOf(FourCC("A2B0")), offsetOf(FourCC("A2B2")));
  EXPECT_NE(offsetOf(FourCC("A2B0")), offsetOf(FourCC("A2B1")));
  EXPECT_EQ(offsetOf(FourCC("B2A0")), offsetOf(FourCC("B2A2")));
  EXPECT_NE(offsetOf(FourCC("gamt")), 0u);
  EXPECT_EQ(d.signatures.back(), FourCC("TS01"));
}

// The 16-bit lut records of both directions, written into a version 2 profile, convert like
// the source (the whole version 2 rewrite also needs a 'gamt' tag).
TEST_F(Restricted, Lut16RecordsConvertLikeTheSource) {
  if (!LcmsFixturesAvailable()) GTEST_SKIP();
  // The mAB profile's nonlinear B curves follow its table; sampled together on the table's
  // grid without output curves they part from the source by up to 5.1 in the darks.
  const struct {
    FixtureKind kind;
    double bound;
  } cases[] = {{FixtureKind::kMatrixRgbV4, 1.0}, {FixtureKind::kLutAtoBRgbLab, 5.5}, {FixtureKind::kCmykPress, 1.0}};
  for (const auto& [kind, bound] : cases) {
    SCOPED_TRACE(FixtureKindName(kind));
    const std::vector<uint8_t> src = FileBytes(WriteFixtureProfile(kind, dir.Path()));
    QORRef<QORProfile> p = Open(src);
    Lut16Params toPCS(e.engine), toDevice(e.engine);
    ASSERT_TRUE(DeriveLut16Params(p.Get(), 1, 1, toPCS));
    ASSERT_TRUE(DeriveLut16Params(p.Get(), 1, 0, toDevice));
    // Builds a small profile by hand: a restricted header, the two lut tags, then the descriptive
    // tags copied from the source. It exercises the tables without a gamut tag, so it does not
    // depend on gamut tests being available.
    CProfileBuilder builder(e.engine, RestrictedHeader(p.Get(), FourCC("prtr")));
    CTransformTag a2b0(FourCC("A2B0")), b2a0(FourCC("B2A0"));
    a2b0.SetParams(toPCS.params);
    b2a0.SetParams(toDevice.params);
    builder.AddTag(&a2b0);
    builder.AddTag(&b2a0);
    const std::vector<uint8_t> r = ProfileBytes(QORRef<QORProfile>(CopyDescriptiveTags(builder, p.Get())).Get());
    const uint32_t channels = kind == FixtureKind::kCmykPress ? 4 : 3;
    EXPECT_LT(Worst(src, r, channels), bound) << "device to PCS";
    // PCS to device: Lab values through both (16-bit device values, limited as a lut
    // limits them), compared after the source's own forward path.
    LcmsProfile a(src), b(r), lab(cmsCreateLab4Profile(nullptr));
    const cmsUInt32Number format = CHANNELS_SH(channels) | BYTES_SH(2);
    cmsHTRANSFORM ta = cmsCreateTransform(lab.handle, TYPE_Lab_DBL, a.handle, format, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHTRANSFORM tb = cmsCreateTransform(lab.handle, TYPE_Lab_DBL, b.handle, format, INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_NE(ta, nullptr);
    ASSERT_NE(tb, nullptr);
    std::vector<double> labs;
    for (int L = 10; L <= 90; L += 20)
      for (int x = -40; x <= 40; x += 20)
        for (int y = -40; y <= 40; y += 20) labs.insert(labs.end(), {double(L), double(x), double(y)});
    const size_t n = labs.size() / 3;
    std::vector<uint16_t> ua(n * channels), ub(n * channels);
    cmsDoTransform(ta, labs.data(), ua.data(), cmsUInt32Number(n));
    cmsDoTransform(tb, labs.data(), ub.data(), cmsUInt32Number(n));
    cmsDeleteTransform(ta);
    cmsDeleteTransform(tb);
    std::vector<double> da(ua.begin(), ua.end()), db(ub.begin(), ub.end());
    for (double& v : da) v /= 65535;
    for (double& v : db) v /= 65535;
    const cmsUInt32Number doubles = FLOAT_SH(1) | CHANNELS_SH(channels) | BYTES_SH(0);
    // Both sets of device values go through the source's forward path. Comparing them directly
    // would mislead, since different ink mixes can give the same colour; this way the difference
    // is measured as a visible one, in Lab.
    EXPECT_LT(WorstDeltaE2000(LcmsConvert(a.handle, doubles, da, channels, true),
                              LcmsConvert(a.handle, doubles, db, channels, true)),
              1.0)
        << "PCS to device";
  }
}

TEST_F(Restricted, JPEG2000ProfilesAreMatrixOrGrayTRC) {
  if (!LcmsFixturesAvailable()) GTEST_SKIP();
  for (FixtureKind kind : {FixtureKind::kMatrixRgbV4, FixtureKind::kGrayV4}) {
    const std::vector<uint8_t> src = FileBytes(WriteFixtureProfile(kind, dir.Path()));
    QORRef<QORProfile> p = Open(src);
    QORProfileRef out = nullptr;
    uint32_t flag = 7;
    // A null out asks whether the profile is acceptable as it stands; 0 in flag says that it would
    // have to be rewritten.
    ASSERT_EQ(RestrictJPEG2000(e.engine, Handle(p.Get()), nullptr, &flag, nullptr), 0u) << "answers without an out";
    EXPECT_EQ(flag, 0u);
    ASSERT_EQ(RestrictJPEG2000(e.engine, Handle(p.Get()), &out, &flag, nullptr), 0u);
    const std::vector<uint8_t> r = ProfileBytes(Adopt(out).Get());
    const bool gray = kind == FixtureKind::kGrayV4;
    EXPECT_EQ(BE32At(&r[12]), FourCC("scnr"));
    EXPECT_EQ(BE32At(&r[8]), 0x02400000u);
    const Directory d = Tags(r);
    // Unlike the version 2 list this one has no 'mft2': the result has to work from curves and
    // colorants, without a table.
    for (uint32_t t : d.types) EXPECT_TRUE(t == FourCC("curv") || t == FourCC("XYZ ") || t == FourCC("desc") ||
                                           t == FourCC("text") || t == FourCC("data") || t == FourCC("sf32") ||
                                           t == FourCC("dtim") || t == FourCC("chrm"))
        << std::hex << t;
    EXPECT_EQ(d.signatures.back(), FourCC("TS01"));
    EXPECT_LT(Worst(src, r, gray ? 1 : 3), 1.0);
    // A restricted profile restricted again names the first source.
    QORRef<QORProfile> again = Open(r);
    QORProfileRef second = nullptr;
    ASSERT_EQ(RestrictJPEG2000(e.engine, Handle(again.Get()), &second, &flag, nullptr), 0u);
    EXPECT_EQ(flag, 1u) << "a version 2 'scnr' matrix or gray profile is acceptable";
    Adopt(second);
  }
  const std::vector<uint8_t> cmyk = FileBytes(WriteFixtureProfile(FixtureKind::kCmykPress, dir.Path()));
  QORRef<QORProfile> c = Open(cmyk);
  // A non-null marker that is not dereferenced: it shows that a failing call clears out, so a
  // caller cannot take a stale handle for a result.
  QORProfileRef out = reinterpret_cast<QORProfileRef>(1);
  uint32_t flag = 7;
  EXPECT_EQ(RestrictJPEG2000(e.engine, Handle(c.Get()), &out, &flag, nullptr), QOR_ERR_UPRO);
  EXPECT_EQ(out, nullptr);
  const std::vector<uint8_t> link = FileBytes(WriteFixtureProfile(FixtureKind::kDeviceLinkV4, dir.Path()));
  QORRef<QORProfile> l = Open(link);
  out = reinterpret_cast<QORProfileRef>(1);
  EXPECT_EQ(RestrictV2Profile(e.engine, Handle(l.Get()), &out, &flag, nullptr), QOR_ERR_UPRO);
  EXPECT_EQ(out, nullptr);
}

// The malformed corpus into both restrictions: codes, no hang (the ctest time limit).
TEST_F(Restricted, MalformedCorpusGivesCodes) {
  const std::filesystem::path corpus = std::filesystem::path(QOR_CORPUS_DIR) / "malformed";
  if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "no corpus";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    if (!entry.is_regular_file()) continue;
    const std::vector<uint8_t> b = FileBytes(entry.path().string());
    QORProfile* p = nullptr;
    // Profiles that cannot be opened say nothing about the restrictions and are passed over.
    // Exceptions of another type still fail the test.
    try {
      p = MakeRAMMemoryProfile(e.engine, b.data(), uint32_t(b.size()));
    } catch (const QORException&) {
      continue;
    }
    QORRef<QORProfile> hold(p);
    for (auto restrict : {&RestrictV2Profile, &RestrictJPEG2000}) {
      QORProfileRef out = nullptr;
      uint32_t flag = 0;
      const uint32_t code = restrict(e.engine, Handle(p), &out, &flag, nullptr);
      // Success hands out a reference, be it to a new profile or to p itself; without adopting it,
      // each success would leak one.
      if (code == 0) Adopt(out);
      // Damaged input has to end in success or in QOR_ERR_UPRO; another code fails the test even
      // though it is an orderly refusal.
      EXPECT_TRUE(code == 0 || code == QOR_ERR_UPRO) << entry.path() << " " << code;
    }
  }
}
