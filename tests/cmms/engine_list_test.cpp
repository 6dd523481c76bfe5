// The engine list: the built-in engine, the colour system with the registered ICM CMMs in
// name order, the direct CMM when its path was set first; choices validated against it.
#include "cmm_fixture.h"
#include <fstream>

#include "platform/system_version.h"
#include "qor/fourcc.h"

namespace {

struct Listed {
  std::string name;
  uint32_t kind, cmm;
};

}  // namespace

class EngineListTest : public CmmTest {
 protected:
  std::vector<Listed> List() {
    uint32_t count = 0;
    EXPECT_EQ(EngineCount(&count), 0u);
    std::vector<Listed> out;
    for (uint32_t i = 0; i < count; ++i) {
      QORStringRef name = nullptr;
      uint32_t kind = 7, cmm = 7;
      EXPECT_EQ(EngineInfo(i, &name, &kind, &cmm), 0u);
      char text[64] = {};
      uint32_t n = 0;
      EXPECT_EQ(StringASCII(name, text, &n, sizeof text), 0u);
      UnReferenceString(reinterpret_cast<QORObjectRef>(name));
      out.push_back({text, kind, cmm});
    }
    return out;
  }
};

TEST_F(EngineListTest, WithoutColorSystemOrDirectPathOnlyTheBuiltInEngine) {
  UseSystemFolder("nowhere");
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::vector<Listed> list = List();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "Tolvo (QOR)");
  EXPECT_EQ(list[0].kind, 0u);
  QORStringRef name = reinterpret_cast<QORStringRef>(uintptr_t(1));
  uint32_t kind = 9, cmm = 9;
  EXPECT_EQ(EngineInfo(1, &name, &kind, &cmm), QOR_ERR_PARM);
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(kind, 0u);
  EXPECT_EQ(cmm, 0u);
  EXPECT_EQ(EngineCount(nullptr), QOR_ERR_PARM);
  EXPECT_EQ(SetOption(QOR_OPT_CMS, kICM), QOR_ERR_UCMS);
  EXPECT_EQ(SetOption(QOR_OPT_CMS, kDirect), QOR_ERR_UCMS);
  EXPECT_EQ(SetEngine(kDirect, 0, nullptr, nullptr), QOR_ERR_UCMS);
}

TEST_F(EngineListTest, RegisteredCMMsSortedByNameAfterTheColorSystem) {
  WriteRegistry({{"ZETA", RegistryString(StandIn("icm/zeta.so"))},
                 {"ALFA", RegistryString(StandIn("icm/alpha.so"))},
                 {"TWIN", RegistryString(StandIn("icm/twin.so"))},  // also named "Alpha CMM"
                 {"BARE", RegistryString("zeta.so")},                   // no full path
                 {"DRIV", RegistryString("C:\\cmm\\zeta.so")},          // a drive path that does not load here
                 {"NONM", RegistryString(StandIn("icm/noname.so"))},
                 {"NOIF", RegistryString(StandIn("icm/noinfo.so"))},
                 {"GONE", RegistryString(StandIn("icm/missing.so"))},
                 {"LONGER", RegistryString(StandIn("icm/alpha.so"))},
                 {"DWRD", "dword:00000005"}});
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(SetDirectPath(StandIn("directcmm/directcmm.so")), 0u);
  const std::vector<Listed> list = List();
  const std::vector<Listed> expected = {{"Tolvo (QOR)", 0, 0},
                                        {"Microsoft ICM", kICM, 0},
                                        {"Alpha CMM", kICM, FourCC("TWIN")},
                                        {"Alpha CMM", kICM, FourCC("ALFA")},
                                        {"Zeta CMM", kICM, FourCC("ZETA")},
                                        {"Direct CMM", kDirect, 0}};
  ASSERT_EQ(list.size(), expected.size());
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].name, expected[i].name) << i;
    EXPECT_EQ(list[i].kind, expected[i].kind) << i;
    EXPECT_EQ(list[i].cmm, expected[i].cmm) << i;
  }
}

TEST_F(EngineListTest, UnknownIdentifierFallsBackToTheKindsDefault) {
  WriteRegistry({{"ZETA", RegistryString(StandIn("icm/zeta.so"))}});
  ASSERT_NO_FATAL_FAILURE(Start());
  const Bytes srgb = SRGBBytes(), wide = ReadBytes("/usr/share/color/icc/colord/WideGamutRGB.icc");
  if (srgb.empty() || wide.empty()) GTEST_SKIP() << "profiles missing";
  ASSERT_EQ(SetEngine(kICM, FourCC("XXXX"), nullptr, nullptr), 0u);
  QORProfileRef s = Open(srgb), d = Open(wide);
  QORTransformRef t = nullptr;
  ASSERT_EQ(MakeColorTransform(&t, s, d, 0, nullptr), 0u);
  EXPECT_EQ(system.LastCMM(), FourCC("Win "));
  Release(t);
  ASSERT_EQ(SetEngine(kICM, FourCC("ZETA"), nullptr, nullptr), 0u);
  ASSERT_EQ(MakeColorTransform(&t, s, d, 0, nullptr), 0u);
  EXPECT_EQ(system.LastCMM(), FourCC("ZETA"));
  Release(t);
  // The list was made without a direct CMM path: setting one now does not add it.
  ASSERT_EQ(SetDirectPath(StandIn("directcmm/directcmm.so")), 0u);
  EXPECT_EQ(SetOption(QOR_OPT_CMS, kDirect), QOR_ERR_UCMS);
  Release(s);
  Release(d);
}

TEST_F(EngineListTest, DirectPathIsKeptAndHandedBack) {
  ASSERT_NO_FATAL_FAILURE(Start());
  QORStringRef out = reinterpret_cast<QORStringRef>(uintptr_t(1));
  EXPECT_EQ(GetDirectExternalCMMPath(&out), 0u);
  EXPECT_EQ(out, reinterpret_cast<QORStringRef>(uintptr_t(1)));  // no path set: untouched
  const std::string path = StandIn("directcmm/directcmm.so");
  ASSERT_EQ(SetDirectPath(path), 0u);
  ASSERT_EQ(GetDirectExternalCMMPath(&out), 0u);
  char text[512] = {};
  uint32_t n = 0;
  EXPECT_EQ(StringASCII(out, text, &n, sizeof text), 0u);
  EXPECT_EQ(std::string(text), path);
  UnReferenceString(reinterpret_cast<QORObjectRef>(out));
  EXPECT_EQ(engine->directCMMReloadNeeded, 0u);
  ASSERT_EQ(SetDirectPath(path), 0u);
  EXPECT_EQ(engine->directCMMReloadNeeded, 1u);
}

// Only an absolute path is loaded: an empty, relative or cut path leaves no direct CMM, so
// transforms fall back to the built-in engine, and a compensation query fails with 'uCMS'.
TEST_F(EngineListTest, DirectPathMustBeAbsoluteAndWhole) {
  const Bytes srgb = SRGBBytes(), wide = ReadBytes("/usr/share/color/icc/colord/WideGamutRGB.icc");
  if (srgb.empty() || wide.empty()) GTEST_SKIP() << "profiles missing";
  // 200 units of UTF-16 whose UTF-8 form needs 400 bytes: more than a path may have.
  const std::u16string cut = u"/" + std::u16string(200, u'\u00e9') + u"/directcmm.so";
  for (const std::u16string& path : {std::u16string(), std::u16string(u"directcmm.so"), cut}) {
    SCOPED_TRACE(path.size());
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(SetDirectPath(path), 0u);
    ASSERT_EQ(SetOption(QOR_OPT_CMS, kDirect), 0u);
    QORProfileRef s = Open(srgb), d = Open(wide);
    QORTransformRef t = nullptr;
    EXPECT_EQ(MakeColorTransform(&t, s, d, 0, nullptr), 0u);
    EXPECT_EQ(direct.Count(kStandInCreates), 0u);
    Release(t);
    const OptionList compensation({{QOR_OPT_KPTC, 1}});
    EXPECT_EQ(MakeColorTransform(&t, s, d, 1, compensation.get()), QOR_ERR_UCMS);
    Release(s);
    Release(d);
    TearDown();
    engine = nullptr;
  }
}

// Before Windows 2000 the matchers live under the older key.
TEST_F(EngineListTest, OlderSystemsReadTheOlderKey) {
  std::filesystem::create_directories(sandbox.File("Tolvo"));
  std::ofstream(sandbox.File("Tolvo/registry"))
      << "[SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ICM\\ICMatchers]\n"
      << "\"ZETA\"=" << RegistryString(StandIn("icm/zeta.so")) << "\n"
      << "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\ICM\\ICMatchers]\n"
      << "\"ALFA\"=" << RegistryString(StandIn("icm/alpha.so")) << "\n";
  const platform::SystemVersion older{4, 0, 0};
  platform::SetSystemVersionForTesting(&older);
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::vector<Listed> list = List();
  platform::SetSystemVersionForTesting(nullptr);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2].name, "Alpha CMM");
}
