// A version 2 identity Lab profile of the class 'spac' reaches an external CMM as the small built-in Lab
// profile (with the source's 'TS01' tag), and its side then passes 'CS05' records.
#include <cstring>

#include "cmm_fixture.h"
#include "icc_builder.h"
#include "profile/qor_profile.h"
#include "qor/fourcc.h"
#include "transform/external_transform.h"

namespace {

// An 'mft1' of 3 inputs and outputs: identity tables and a grid that repeats its inputs.
IccBytes IdentityLut8(uint8_t gridPoints) {
  IccBytes t(12, 0);
  std::memcpy(t.data(), "mft1", 4);
  t[8] = 3, t[9] = 3, t[10] = gridPoints;
  for (int i = 0; i < 9; ++i) {
    const uint32_t v = (i % 4 == 0) ? 0x10000u : 0u;
    for (int b = 3; b >= 0; --b) t.push_back(uint8_t(v >> (8 * b)));
  }
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) t.push_back(uint8_t(i));
  const int n = gridPoints;
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b)
      for (int c = 0; c < n; ++c)
        for (int v : {a, b, c}) t.push_back(uint8_t(v * 255 / (n - 1)));
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) t.push_back(uint8_t(i));
  return t;
}

IccBytes LabAbstract(uint32_t version, uint8_t gridPoints, bool withTS01) {
  IccBuilder b;
  b.Version(version).DeviceClass("spac").ColorSpace("Lab ").PCS("Lab ");
  b.Tag("desc", DescTag("identity Lab")).Tag("cprt", TextTypeTag("none")).Tag("wtpt", XYZTag(63190, 65536, 54061));
  b.Tag("A2B0", IdentityLut8(gridPoints)).Tag("B2A0", IdentityLut8(gridPoints));
  if (withTS01) b.Tag("TS01", TextTypeTag("carried"));
  return b.Build();
}

}  // namespace

class LabSubstitute : public CmmTest {};

TEST_F(LabSubstitute, OnlyVersion2IdentityAbstractProfilesAreReplaced) {
  ASSERT_NO_FATAL_FAILURE(Start());
  struct Case {
    const char* what;
    IccBytes bytes;
    uint32_t cmm;
    bool replaced;
  };
  const Case cases[] = {
      {"version 2 identity", LabAbstract(0x02100000, 2, true), 0, true},
      {"version 4", LabAbstract(0x04200000, 2, false), 0, false},
      {"grid of 3", LabAbstract(0x02100000, 3, false), 0, false},
      {"CMM 'TLVO'", LabAbstract(0x02100000, 2, false), FourCC("TLVO"), false},
  };
  for (const Case& c : cases) {
    QORProfileRef p = Open(c.bytes);
    ASSERT_NE(p, nullptr) << c.what;
    auto* profile = dynamic_cast<QORProfile*>(reinterpret_cast<QORPooled*>(p));
    EXPECT_EQ(NeedsLabSubstitute(profile, kDirect, c.cmm, true), c.replaced) << c.what;
    EXPECT_EQ(NeedsLabSubstitute(profile, kDirect, c.cmm, false), c.replaced) << c.what;
    Release(p);
  }
}

TEST_F(LabSubstitute, SubstitutedSourcePassesVersion2LabRecords) {
  const Bytes wideBytes = ReadBytes("/usr/share/color/icc/colord/WideGamutRGB.icc");
  if (wideBytes.empty()) GTEST_SKIP() << "profile missing";
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(SetDirectPath(StandIn("directcmm/directcmm.so")), 0u);
  QORProfileRef lab = Open(LabAbstract(0x02100000, 2, true)), wide = Open(wideBytes);
  QORTransformRef t = nullptr;
  ASSERT_EQ(Make(&t, lab, wide, 1, kDirect, 0), 0u);
  auto* external = dynamic_cast<QORExternalTransform*>(reinterpret_cast<QORPooled*>(t));
  ASSERT_NE(external, nullptr);
  EXPECT_EQ(external->nativeInputs[0], uint32_t(QORPacking_CS05));
  EXPECT_EQ(external->nativeOutputs[0], uint32_t(QORPacking_CS02));
  // The records are read in the encoding they were written in: as the built-in engine does.
  QORTransformRef builtIn = nullptr;
  ASSERT_EQ(Make(&builtIn, lab, wide, 1, 0, 0), 0u);
  const uint16_t colours[12] = {0, 32768, 16384, 16384, 0, 16384, 20000, 12000, 0, 8000, 14000, 19000};
  uint16_t out[12] = {}, reference[12] = {};
  ASSERT_EQ(ApplyTransform(t, colours, out, 3, QORPacking_PLAB, QORPacking_PRGB, nullptr), 0u);
  ASSERT_EQ(ApplyTransform(builtIn, colours, reference, 3, QORPacking_PLAB, QORPacking_PRGB, nullptr), 0u);
  for (int i = 0; i < 12; ++i) {
    if (i % 4 != 0) {
      EXPECT_NEAR(out[i], reference[i], 100) << i;
    }
  }
  Release(builtIn);
  Release(t);
  Release(lab);
  Release(wide);
}
