// Monitor profiles through the procedures: the display's own profile, the registry fallback,
// device-model profiles with their converted copies, the monitor test and the sRGB answer.
// The display source and the device-model converter are the test's own.

#include <fcntl.h>
#include <lcms2.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "platform/display_profiles.h"
#include "platform/system_version.h"
#include "profile/memory_profile.h"
#include "profile/qor_profile.h"
#include "qor/errors.h"
#include "qor/options.h"
#include "runtime/qor_ref.h"
#include "runtime/qor_string.h"
#include "display_profile_fixtures.h"
#include "system_fixture.h"
#include "wcs_fake.h"

namespace {

// Asks the monitor-profile procedures for profiles and compares the bytes that come back with
// those prepared by the test. A test sets up what the display reports, what the converter returns,
// or a registry text and files in the sandbox, then calls; where nothing usable turns up, the
// expected answer is the built-in sRGB profile, whose bytes SetUp reads first. The display and
// converter fakes keep their state in globals, which SetUp resets. The fake display is in place
// for all tests, while the converter is installed just by those that need one.
uint32_t BE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Two versions give different bytes for the same colour space, which lets a test tell which of two
// sRGB files was taken.
Bytes SRGB(double version = 4.3) { return LcmsBytes(cmsCreate_sRGBProfile(), version); }
Bytes Gray() {
  cmsToneCurve* g = cmsBuildGamma(nullptr, 2.2);
  Bytes b = LcmsBytes(cmsCreateGrayProfile(cmsD50_xyY(), g));
  // LcmsBytes closes the profile but knows nothing of the curve. The profile holds its own copy,
  // so the curve is freed here.
  cmsFreeToneCurve(g);
  return b;
}
// An RGB display whose full white is a mid gray: it fails the monitor test.
Bytes DimRGB() { return RGBDisplay(0.64, 0.33, 0.30, 0.60, 0.5f); }

// What the display reports, and the name it was asked for.
struct Display {
  platform::DisplayLookup answer = platform::DisplayLookup::kNone;
  Bytes bytes;
  std::u16string path;
  // "-" means not asked yet, as opposed to "(null)", which records a question without a device
  // name.
  std::string asked = "-";
} gDisplay;

// The name is noted before the answer is chosen, so a test can check it even when no profile is
// found. The out structure is filled for kFound alone.
platform::DisplayLookup FakeDisplay(const char* device, platform::DisplayProfile* out) {
  gDisplay.asked = device != nullptr ? device : "(null)";
  if (gDisplay.answer == platform::DisplayLookup::kFound) {
    out->bytes = gDisplay.bytes;
    out->path = gDisplay.path;
  }
  return gDisplay.answer;
}

using MonitorProfileNFn = QOR_MonitorProfileNProc;

class MonitorProfiles : public SystemProcs {
 protected:
  void SetUp() override {
    SystemProcs::SetUp();
    gDisplay = Display{};
    gConverter = FakeConverter{};
    platform::SetDisplayProfileSourceForTesting(&FakeDisplay);
    mainMonitor = Proc<QOR_MainMonitorProfileProc2>("MainMonitorProfile");
    monitorN = Proc<MonitorProfileNFn>("MonitorProfileN", true);
    makeCDMP = Proc<QOR_MakeCDMPProc2>("MakeCDMP");
    setOption = Proc<QOR_SetOptionProc2>("SetOption");
    ASSERT_TRUE(mainMonitor && monitorN && makeCDMP && setOption);
    // The fallback is compared as bytes, so the reference can be released at once and the copy
    // serves the whole test.
    void* s = BuiltIn(FourCC("sRGB"));
    builtInSRGB = ProfileBytes(s);
    unReferenceProfile(s);
  }
  // The hooks sit outside the fixture and would reach into the next test if left set. Googletest
  // also runs this after a failed ASSERT in the test body, so no test has to undo them itself.
  void TearDown() override {
    platform::SetDisplayProfileSourceForTesting(nullptr);
    platform::SetWcsFunctionsForTesting(nullptr);
    platform::SetSystemVersionForTesting(nullptr);
    SystemProcs::TearDown();
  }

  // The bytes of the answer, or empty when the call failed.
  Bytes Main(uint32_t expected = 0) {
    QORProfileRef p = nullptr;
    EXPECT_EQ(mainMonitor(&p), expected);
    return Take(p);
  }
  Bytes Named(const char* device, uint32_t expected = 0) {
    QORProfileRef p = nullptr;
    EXPECT_EQ(monitorN(&p, device), expected);
    return Take(p);
  }
  // Uses up the reference: p must not be touched afterwards. Null gives empty bytes, which equal
  // no real profile, so a failed call can't pass for an answer.
  Bytes Take(QORProfileRef p) {
    if (p == nullptr) return {};
    Bytes b = ProfileBytes(p);
    unReferenceProfile(p);
    return b;
  }
  // May be called again within a test to put another text in place. The mkdir calls then fail
  // because the folders exist, which does no harm.
  void Registry(const std::string& text) {
    mkdir(box.Path("etc").c_str(), 0700);
    mkdir(box.Path("etc/Tolvo").c_str(), 0700);
    box.WriteFile("etc/Tolvo/registry", text);
  }
  // Sets the last-write time of a sandbox file to a whole second.
  void SetTime(const std::string& rel, time_t seconds) {
    // The first element is the access time, the second the last write. Zero nanoseconds let two
    // files share exactly the same time, which the copy tests depend on.
    const timespec t[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, box.Path(rel).c_str(), t, 0), 0);
  }
  std::string ConversionFolder() {
    const std::string folder = "cache/Tolvo/Color/Profiles";
    // Parents come before children because mkdir makes one level at a time.
    for (const char* p : {"cache", "cache/Tolvo", "cache/Tolvo/Color", "cache/Tolvo/Color/Profiles"})
      mkdir(box.Path(p).c_str(), 0700);
    return folder;
  }

  QOR_MainMonitorProfileProc2 mainMonitor = nullptr;
  MonitorProfileNFn monitorN = nullptr;
  QOR_MakeCDMPProc2 makeCDMP = nullptr;
  QOR_SetOptionProc2 setOption = nullptr;
  Bytes builtInSRGB;
};

TEST_F(MonitorProfiles, DisplayProfileByColourSpaceAndMonitorTest) {
  struct Case {
    const char* what;
    Bytes display;
    uint32_t vMon;
    // The two columns differ for the gray display alone: the main monitor must be RGB, while a
    // display asked for by name may be gray.
    bool mainTakesIt;
    bool namedTakesIt;
  } cases[] = {
      {"RGB display", SRGB(), 1, true, true},
      {"gray display", Gray(), 1, false, true},
      {"dim RGB, test on", DimRGB(), 1, false, false},
      {"dim RGB, test off", DimRGB(), 0, true, true},
      {"not a profile", Bytes(300, 7), 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The option outlives a case, so each case sets it. The same dim profile is refused with 1 and
    // taken with 0.
    ASSERT_EQ(setOption(QOR_OPT_VMON, c.vMon), 0u);
    gDisplay.answer = platform::DisplayLookup::kFound;
    gDisplay.bytes = c.display;
    EXPECT_EQ(Main(), c.mainTakesIt ? c.display : builtInSRGB);
    // The main monitor is asked for without a device name, a named one with the name exactly as
    // the host gave it.
    EXPECT_EQ(gDisplay.asked, "(null)");
    EXPECT_EQ(Named(":0.1"), c.namedTakesIt ? c.display : builtInSRGB);
    EXPECT_EQ(gDisplay.asked, ":0.1");
  }
  ASSERT_EQ(setOption(QOR_OPT_VMON, 1), 0u);
  // 'mRGB' asks the same.
  gDisplay.bytes = SRGB();
  // The display still answers kFound from the loop, so replacing its bytes was enough.
  QORProfileRef p = nullptr;
  ASSERT_EQ(profileFromCode(&p, FourCC("mRGB")), 0u);
  EXPECT_EQ(Take(p), gDisplay.bytes);
}

TEST_F(MonitorProfiles, MainDisplayNamesAndMissingDisplays) {
  gDisplay.answer = platform::DisplayLookup::kFound;
  gDisplay.bytes = Gray();
  // These spellings mean the main display, so the source sees no name. The call still follows the
  // rule for named displays, as the gray profile is accepted.
  for (const char* name : {"DISPLAY", "display", "Display"}) {
    EXPECT_EQ(Named(name), gDisplay.bytes) << name;
    EXPECT_EQ(gDisplay.asked, "(null)") << name;
  }
  // Neither a display that does not exist nor one without a profile is an error to the host: both
  // calls return 0 with sRGB.
  gDisplay.answer = platform::DisplayLookup::kNoSuchDisplay;
  EXPECT_EQ(Named(":9"), builtInSRGB);
  gDisplay.answer = platform::DisplayLookup::kNone;
  EXPECT_EQ(Main(), builtInSRGB);
  QORProfileRef untouched = reinterpret_cast<QORProfileRef>(this);
  EXPECT_EQ(mainMonitor(nullptr), QOR_ERR_PARM);
  EXPECT_EQ(monitorN(nullptr, nullptr), QOR_ERR_PARM);
  EXPECT_EQ(untouched, reinterpret_cast<QORProfileRef>(this));
}

// Without a display profile the machine registry names one: "Monitor<n>" of the primary n.
TEST_F(MonitorProfiles, RegistryFallback) {
  // Different versions, so the bytes of the answer show which monitor's key was read.
  WriteBytes("zero.icc", SRGB());
  WriteBytes("one.icc", SRGB(2.1));
  const std::string keys = "[SOFTWARE\\Tolvo\\Color\\Monitor\\Monitor0]\n\"Monitor Profile\"=\"" +
                           box.Path("zero.icc") + "\"\n[SOFTWARE\\Tolvo\\Color\\Monitor\\Monitor1]\n" +
                           "\"Monitor Profile\"=\"" + box.Path("one.icc") + "\"\n";
  // A dword is hexadecimal: 000003e8 is 1000 and 000003e7 is 999, for which the text has no
  // Monitor999 key. A primary stored as text counts as absent, which leads to monitor 0 and not to
  // monitor 1.
  struct Case {
    const char* what;
    std::string text;
    const char* file;  // null: the sRGB answer
  } cases[] = {
      {"no primary: monitor 0", "[SOFTWARE\\Tolvo\\Color\\Monitor]\n" + keys, "zero.icc"},
      {"primary 1", "[SOFTWARE\\Tolvo\\Color\\Monitor]\n\"Primary Monitor\"=dword:00000001\n" + keys, "one.icc"},
      {"names ignore case", "[software\\tolvo\\color\\monitor]\n\"primary monitor\"=dword:1\n" + keys, "one.icc"},
      {"primary as text: monitor 0", "[SOFTWARE\\Tolvo\\Color\\Monitor]\n\"Primary Monitor\"=\"1\"\n" + keys,
       "zero.icc"},
      {"primary 1000: none", "[SOFTWARE\\Tolvo\\Color\\Monitor]\n\"Primary Monitor\"=dword:000003e8\n" + keys,
       nullptr},
      {"primary 999 has no key", "[SOFTWARE\\Tolvo\\Color\\Monitor]\n\"Primary Monitor\"=dword:000003e7\n" + keys,
       nullptr},
      {"profile as a number", "[SOFTWARE\\Tolvo\\Color\\Monitor\\Monitor0]\n\"Monitor Profile\"=dword:1\n", nullptr},
      {"a missing file", "[SOFTWARE\\Tolvo\\Color\\Monitor\\Monitor0]\n\"Monitor Profile\"=\"/nowhere.icc\"\n",
       nullptr},
      {"no key", "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The display keeps the kNone set by SetUp, so each answer has to come from this text or be
    // the sRGB profile.
    Registry(c.text);
    EXPECT_EQ(Main(), c.file != nullptr ? ReadBytes(c.file) : builtInSRGB);
  }
  // A value longer than the 260 bytes read is no fallback.
  Registry("[SOFTWARE\\Tolvo\\Color\\Monitor\\Monitor0]\n\"Monitor Profile\"=\"/" + std::string(300, 'a') + "\"\n");
  EXPECT_EQ(Main(), builtInSRGB);
}

// A device-model profile: its converted copy when that is newer, else a fresh conversion, else
// the file itself.
TEST_F(MonitorProfiles, DeviceModelProfiles) {
  const std::string folder = ConversionFolder();
  box.WriteFile("my.monitor.cdmp", "<cdmp>not an ICC profile</cdmp>");
  Registry("[SOFTWARE\\Tolvo\\Color\\Monitor\\Monitor0]\n\"Monitor Profile\"=\"" + box.Path("my.monitor.cdmp") +
           "\"\n");
  // The fixed point for the copy's times below: one second later is newer, the same second is not.
  SetTime("my.monitor.cdmp", 1700000000);
  // No converter and no copy: the file is loaded as it is and is no profile.
  EXPECT_EQ(Main(), builtInSRGB);

  // Version 2.1 makes the copy differ from the fresh 4.3 conversion further down.
  const Bytes copy = SRGB(2.1);
  WriteBytes(folder + "/my.monitor.icc", copy);
  SetTime(folder + "/my.monitor.icc", 1700000001);
  EXPECT_EQ(Main(), copy) << "a newer copy is taken";

  // The comparison is strict. With the copy passed over and no converter yet, the file itself is
  // loaded, is no profile, and sRGB is the answer.
  SetTime(folder + "/my.monitor.icc", 1700000000);
  EXPECT_EQ(Main(), builtInSRGB) << "a copy of the same second is not";
  // The copy is still too old, but now a converter is there, so the next call converts.
  platform::SetWcsFunctionsForTesting(&kFakeWcs);
  gConverter.result = SRGB();
  const Bytes converted = Main();
  ASSERT_FALSE(converted.empty());
  // Rules out the fallback: the answer must come from the conversion.
  EXPECT_NE(converted, builtInSRGB);
  EXPECT_EQ(gConverter.lastPath, box.Wide("my.monitor.cdmp"));
  EXPECT_EQ(gConverter.opened, gConverter.closed);
  EXPECT_EQ(ReadBytes(folder + "/my.monitor.icc"), copy) << "the copy is not rewritten here";

  // Below 6.0 the path is loaded directly, whatever the copy.
  SetTime(folder + "/my.monitor.icc", 1700000005);
  // The copy is now five seconds newer and the converter still installed, yet under 5.1 neither is
  // used.
  const platform::SystemVersion old{5, 1, 0};
  platform::SetSystemVersionForTesting(&old);
  EXPECT_EQ(Main(), builtInSRGB);
}

// The converted profile: the converter's 'desc' kept under 'desx', a new description from the
// file name, and the copyright marked; text forms by version.
TEST_F(MonitorProfiles, MakeCDMPMarksTheConvertedProfile) {
  platform::SetWcsFunctionsForTesting(&kFakeWcs);
  box.WriteFile("my.monitor.cdmp", "<cdmp/>");
  const std::string path = box.Path("my.monitor.cdmp");
  for (double version : {2.1, 4.3}) {
    SCOPED_TRACE(version);
    gConverter.result = SRGB(version);
    QORProfileRef p = nullptr;
    ASSERT_EQ(makeCDMP(&p, path.c_str()), 0u);
    const Bytes bytes = Take(p);
    ASSERT_FALSE(bytes.empty());
    // Read here directly: through MakeBufferProfile a profile this large would build the database.
    QOREngineLock hold(engine);
    // Both are declared after the lock, so they are destroyed before it is given up.
    QORRef<QORProfile> source(MakeRAMMemoryProfile(engine, gConverter.result.data(), uint32_t(gConverter.result.size())));
    QORRef<QORProfile> made(MakeRAMMemoryProfile(engine, bytes.data(), uint32_t(bytes.size())));
    QORProfile* original = source.Get();
    QORProfile* result = made.Get();
    // Returns the whole tag, type signature included. A size of zero gives an empty result without
    // a read.
    auto tag = [](QORProfile* q, uint32_t sig) {
      Bytes b(q->TagSize(sig));
      if (!b.empty()) q->ReadData(q->TagOffset(sig), uint32_t(b.size()), b.data());
      return b;
    };
    // Equal in every byte, so the converter's description was kept as it was, only under another
    // signature.
    EXPECT_EQ(tag(result, FourCC("desx")), tag(original, FourCC("desc")));
    // Version 2.1 expects the older 'desc' and 'text' types, version 4.3 expects 'mluc' for both.
    const uint32_t textType = version < 3 ? FourCC("desc") : FourCC("mluc");
    EXPECT_EQ(BE32(tag(result, FourCC("desc")).data()), textType);
    EXPECT_EQ(BE32(tag(result, FourCC("cprt")).data()), version < 3 ? FourCC("text") : FourCC("mluc"));
    QORRef<QORString> desc(result->Description()), cprt(result->Copyright()), was(original->Copyright());
    // Only the last extension goes: my.monitor.cdmp becomes "my.monitor", with "* " put before it.
    EXPECT_STREQ(desc->ASCII(), "* my.monitor");
    EXPECT_EQ(std::string(cprt->ASCII()), std::string(was->ASCII()) + " (Modified by Tolvo Systems Inc)");
  }
  EXPECT_EQ(gConverter.opened, gConverter.closed);

  // A long copyright keeps its first 223 characters.
  cmsHPROFILE h = cmsCreate_sRGBProfile();
  cmsMLU* m = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(m, "en", "US", std::string(300, 'c').c_str());
  cmsWriteTag(h, cmsSigCopyrightTag, m);
  // cmsWriteTag made its own copy of the text. The profile h is closed by LcmsBytes.
  cmsMLUfree(m);
  gConverter.result = LcmsBytes(h, 2.1);
  QORProfileRef p = nullptr;
  ASSERT_EQ(makeCDMP(&p, path.c_str()), 0u);
  QORProfile* made = static_cast<QORProfile*>(reinterpret_cast<QORPooled*>(p));
  {
    // The inner block ends this string before the profile it came from is released.
    QORRef<QORString> cprt(made->Copyright());
    // 223 characters and the 32 of the added note make 255 in all.
    EXPECT_EQ(std::string(cprt->ASCII()), std::string(223, 'c') + " (Modified by Tolvo Systems Inc)");
  }
  unReferenceProfile(p);
}

TEST_F(MonitorProfiles, MakeCDMPFailures) {
  box.WriteFile("a.cdmp", "<cdmp/>");
  const std::string path = box.Path("a.cdmp");
  QORProfileRef p = reinterpret_cast<QORProfileRef>(this);
  EXPECT_EQ(makeCDMP(&p, path.c_str()), QOR_ERR_UPRO) << "no converter on this system";
  EXPECT_EQ(p, nullptr);
  platform::SetWcsFunctionsForTesting(&kFakeWcs);
  p = reinterpret_cast<QORProfileRef>(this);
  // SetUp left the converter's result empty, and that is what makes the fake refuse.
  EXPECT_EQ(makeCDMP(&p, path.c_str()), QOR_ERR_UPRO) << "the converter refuses";
  EXPECT_EQ(p, nullptr);
  gConverter.result = Bytes(200, 1);
  EXPECT_EQ(makeCDMP(&p, path.c_str()), QOR_ERR_UPRO) << "the converter's bytes are no profile";
  // Holds after a refusal and after unusable bytes too: a failure must not leave a profile open in
  // the converter.
  EXPECT_EQ(gConverter.opened, gConverter.closed);
  // Set to a dummy again, since a null path has to clear the out as well.
  p = reinterpret_cast<QORProfileRef>(this);
  EXPECT_EQ(makeCDMP(&p, nullptr), QOR_ERR_PARM);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(makeCDMP(nullptr, path.c_str()), QOR_ERR_PARM);
}

}  // namespace
