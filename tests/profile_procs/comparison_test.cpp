// ProfilesEqual, ProfilesEquivalent and ProfilesMatch through the procedures, on installed
// profiles and on profiles Little CMS writes, and their failures.

#include <filesystem>

#include "lcms_fixtures.h"
#include "profile_procs_fixture.h"

namespace {

const std::filesystem::path kIcc = "/usr/share/color/icc";
const std::filesystem::path kArgyll = "/usr/share/color/argyll/ref";

struct Answers {
  uint32_t equal, equivalent, match;
};

Answers Compare(ProfileProcs& f, QORProfileRef a, QORProfileRef b) {
  Answers r{9, 9, 9};
  EXPECT_EQ(f.equal(a, b, &r.equal), 0u);
  EXPECT_EQ(f.equivalent(a, b, &r.equivalent), 0u);
  EXPECT_EQ(f.match(a, b, &r.match), 0u);
  return r;
}

// The profile with another description (a new profile, one reference).
QORProfileRef Renamed(ProfileProcs& f, QORProfileRef p, const char* name) {
  const IccBytes desc = DescTag(name);
  QORProfileRef out = nullptr;
  EXPECT_EQ(f.setTag(&out, p, Sig("desc"), uint32_t(desc.size()), desc.data()), 0u);
  return out;
}

}  // namespace

TEST_F(ProfileProcs, InstalledProfilesCompare) {
  struct Case {
    std::filesystem::path a, b;
    Answers expected;
  } table[] = {
      // Both like sRGB: their own curves and colorants differ in the last bits.
      {kIcc / "sRGB.icc", kArgyll / "sRGB.icm", {0, 0, 1}},
      // Profiles of one space from different makers agree on the samples.
      {kIcc / "colord/ProPhotoRGB.icc", kArgyll / "ProPhoto.icm", {0, 0, 1}},
      {kIcc / "colord/Rec709.icc", kArgyll / "Rec709.icm", {0, 0, 1}},
      {kIcc / "colord/sRGB.icc", kArgyll / "sRGB.icm", {0, 0, 1}},
      {kIcc / "sRGB.icc", kIcc / "colord/WideGamutRGB.icc", {0, 0, 0}},
      {kIcc / "colord/ColorMatchRGB.icc", kIcc / "sRGB.icc", {0, 0, 0}},
      {kArgyll / "ProPhoto.icm", kArgyll / "ProPhotoLin.icm", {0, 0, 0}},
      {kArgyll / "Rec2020.icm", kArgyll / "DisplayP3.icm", {0, 0, 0}},
      // Lab and gray spaces sample too; other spaces never match.
      {kIcc / "LCMSLABI.ICM", kArgyll / "lab2lab.icm", {0, 0, 1}},
      {kIcc / "Gray.icc", kIcc / "Gray-CIE_L.icc", {0, 0, 0}},
      {kIcc / "sRGB.icc", kIcc / "Gray.icc", {0, 0, 0}},
      {kIcc / "sRGB.icc", kIcc / "sRGB.icc", {1, 1, 1}},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.a.string() + " / " + c.b.string());
    if (!std::filesystem::exists(c.a) || !std::filesystem::exists(c.b)) {
      ADD_FAILURE() << "installed profile missing";
      continue;
    }
    const IccBytes bytesA = ReadBytes(c.a), bytesB = ReadBytes(c.b);
    QORProfileRef a = Make(bytesA), b = Make(bytesB);
    const Answers r = Compare(*this, a, b);
    EXPECT_EQ(r.equal, c.expected.equal);
    EXPECT_EQ(r.equivalent, c.expected.equivalent);
    EXPECT_EQ(r.match, c.expected.match);
    // Matching does not depend on the order, though its memory does.
    uint32_t reverse = 9;
    EXPECT_EQ(match(b, a, &reverse), 0u);
    EXPECT_EQ(reverse, c.expected.match);
    Release(a);
    Release(b);
  }
}

TEST_F(ProfileProcs, RenamedAndCopiedProfiles) {
  std::vector<IccBytes> sources = {ReadBytes(kIcc / "sRGB.icc")};
  if (LcmsFixturesAvailable()) {
    const TempDir scratch("qor_profile_procs");
    const std::string& dir = scratch.Path();
    for (FixtureKind kind : {FixtureKind::kCmykPress, FixtureKind::kLut16RgbLab, FixtureKind::kGrayV4,
                             FixtureKind::kLutAtoBRgbXYZ})
      sources.push_back(ReadBytes(WriteFixtureProfile(kind, dir)));
  }
  for (const IccBytes& bytes : sources) {
    SCOPED_TRACE(sources.size());
    ASSERT_GE(bytes.size(), 128u);
    // The same bytes over the caller's buffer and in a copy: two objects, equal.
    QORProfileRef rom = nullptr;
    ASSERT_EQ(makeROM(&rom, bytes.data()), 0u);
    QORProfileRef p = Make(bytes);
    EXPECT_NE(rom, p);
    const Answers same = Compare(*this, p, rom);
    EXPECT_EQ(same.equal, 1u);
    EXPECT_EQ(same.equivalent, 1u);
    EXPECT_EQ(same.match, 1u);
    // Another description: not equal, but equivalent and matching.
    QORProfileRef renamed = Renamed(*this, p, "Another name");
    const Answers other = Compare(*this, p, renamed);
    EXPECT_EQ(other.equal, 0u);
    EXPECT_EQ(other.equivalent, 1u);
    EXPECT_EQ(other.match, 1u);
    // Another rendering intent changes the header but not the fingerprint.
    QORProfileRef intent = nullptr;
    ASSERT_EQ(setIntent(&intent, p, 3), 0u);
    const Answers retargeted = Compare(*this, p, intent);
    EXPECT_EQ(retargeted.equal, 0u);
    EXPECT_EQ(retargeted.equivalent, 1u);
    EXPECT_EQ(retargeted.match, 1u);
    for (QORProfileRef q : {p, rom, renamed, intent}) Release(q);
  }
}

TEST_F(ProfileProcs, ComparisonRefusals) {
  QORProfileRef p = Make(MinimalRGBProfile());
  QORStringRef s = MakeStringObject();
  for (auto proc : {equal, equivalent, match}) {
    uint32_t v = 9;
    EXPECT_EQ(proc(p, p, nullptr), QOR_ERR_PARM);
    EXPECT_EQ(proc(nullptr, p, &v), QOR_ERR_PARM);
    EXPECT_EQ(v, 0u);
    v = 9;
    EXPECT_EQ(proc(p, nullptr, &v), QOR_ERR_PARM);
    EXPECT_EQ(v, 0u);
    v = 9;
    EXPECT_EQ(proc(p, reinterpret_cast<QORProfileRef>(s), &v), QOR_ERR_GEN);
    EXPECT_EQ(v, 0u);
  }
  EXPECT_EQ(unReferenceString(s), 0u);
  Release(p);
}

TEST_F(ProfileProcs, MatchPassesOnARefusedAllocation) {
  // Each broker allocation of a sampling comparison refused in turn fails the call (the
  // broker's allocator raises the standard out-of-memory exception, which the frame turns
  // into 'gen ' without touching the out) and leaks nothing; with nothing refused the answer
  // comes.
  const IccBytes colord = ReadBytes(kIcc / "colord/ProPhotoRGB.icc");
  const IccBytes argyll = ReadBytes(kArgyll / "ProPhoto.icm");
  ASSERT_FALSE(colord.empty());
  ASSERT_FALSE(argyll.empty());
  uint32_t refused = 0;
  bool answered = false;
  for (uint64_t n = 1; n < 4000 && !answered; ++n) {
    QORProfileRef a = Make(colord), b = Make(argyll);
    qor_broker::FailAllocation(n);
    uint32_t v = 9;
    const uint32_t code = match(a, b, &v);
    qor_broker::FailAllocation(0);
    if (code == 0) {
      EXPECT_EQ(v, 1u) << "after " << n;
      answered = true;
    } else {
      EXPECT_EQ(code, QOR_ERR_GEN) << "allocation " << n;
      EXPECT_EQ(v, 9u);
      ++refused;
    }
    Release(a);
    Release(b);
    // The database made when the large profiles looked for installed equals holds its texts.
    engine->DeleteDatabase();
    ASSERT_EQ(engine->FirstPooled(), nullptr) << "allocation " << n;
  }
  EXPECT_TRUE(answered);
  EXPECT_GT(refused, 10u);
}
