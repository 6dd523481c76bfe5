// The film profile procedure: unknown codes, the theater preview found among the installed
// profiles by description (the newer one first) or missing.

#include <gtest/gtest.h>

#include "../system/database_fixture.h"
#include "qor/errors.h"
#include "synthesis/preset_profile_procs.h"
#include "synthesis_test_support.h"

namespace {

// A small gray profile written by Little CMS with the description.
void WriteDescribedProfile(const std::string& path, const char* description) {
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsHPROFILE p = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
  cmsFreeToneCurve(gamma);
  cmsMLU* text = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(text, "en", "US", description);
  cmsWriteTag(p, cmsSigProfileDescriptionTag, text);
  cmsMLUfree(text);
  cmsSetProfileVersion(p, 2.1);
  ASSERT_TRUE(cmsSaveProfileToFile(p, path.c_str()));
  cmsCloseProfile(p);
}

std::string DescriptionOf(QORProfile* p) {
  QORRef<QORString> d(p->Description());
  return d.Get() != nullptr && d->ASCII() != nullptr ? d->ASCII() : "";
}

TEST(FilmProfiles, CodesAndMissingProfiles) {
  DatabaseSandbox box;
  LUTEngine e;
  struct Case {
    const char* code;
    uint32_t expected;
  } cases[] = {
      {"gtht", QOR_ERR_MISP},  // nothing installed
      {"ginp", QOR_ERR_NIMP},  // the library's own printing-density profile is not built yet
      {"gxxx", QOR_ERR_PARM},
      {"\0\0\0\0", QOR_ERR_PARM},
  };
  for (const Case& k : cases) {
    QORProfileRef out = reinterpret_cast<QORProfileRef>(uintptr_t(1));
    const uint32_t code = QOR_FOURCC(k.code[0], k.code[1], k.code[2], k.code[3]);
    EXPECT_EQ(MakeDPX(e.engine, &out, code), k.expected) << k.code;
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(MakeDPX(e.engine, nullptr, FourCC("gtht")), QOR_ERR_PARM);
  QORProfileRef out = nullptr;
  EXPECT_EQ(MakeDPX(nullptr, &out, FourCC("gtht")), QOR_ERR_PARM);
}

TEST(FilmProfiles, InstalledProfilesByDescription) {
  DatabaseSandbox box;
  WriteDescribedProfile(box.Path("data/icc/preview.icc"), "Kodak 2383 Theater Preview (by Tolvo)");
  WriteDescribedProfile(box.Path("data/icc/density.icc"), "Kodak 5218/7218 Printing Density (by Tolvo)");
  {
    LUTEngine e;
    QORProfileRef out = nullptr;
    ASSERT_EQ(MakeDPX(e.engine, &out, FourCC("gtht")), 0u);
    EXPECT_EQ(DescriptionOf(Adopt(out).Get()), "Kodak 2383 Theater Preview (by Tolvo)");
    ASSERT_EQ(MakeDPX(e.engine, &out, FourCC("ginp")), 0u);
    EXPECT_EQ(DescriptionOf(Adopt(out).Get()), "Kodak 5218/7218 Printing Density (by Tolvo)");
  }
  // The second theater preview is preferred.
  WriteDescribedProfile(box.Path("data/icc/preview2.icc"), "Kodak 2383 Theater Preview 2 (by Tolvo)");
  LUTEngine e;
  QORProfileRef out = nullptr;
  ASSERT_EQ(MakeDPX(e.engine, &out, FourCC("gtht")), 0u);
  EXPECT_EQ(DescriptionOf(Adopt(out).Get()), "Kodak 2383 Theater Preview 2 (by Tolvo)");
}

}  // namespace
