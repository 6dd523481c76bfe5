// Profiles made by CProfileBuilder are read back by Little CMS with the contents that were
// written, and by this engine with the sizes and types of the tag objects.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "profile/basic_tags.h"
#include "profile/curve_tag_writers.h"
#include "profile/lut_tag.h"
#include "profile/mpet_tag.h"
#include "profile/profile_builder.h"
#include "profile/tag_fixed_point.h"
#include "profile/text_tag_writers.h"
#include "profile/transform_tag.h"
#include "lcms_fixtures.h"
#include "profile_test_engine.h"
#include "runtime/qor_stream.h"
#include "runtime/qor_string.h"
#include "tag_writer_bytes.h"

#if defined(QOR_HAVE_LCMS2)
#include <lcms2.h>

namespace {

// Binds only to arrays of five chars, which is a literal of four characters and its null. Shorter
// codes need their trailing spaces, as in "RGB ", or they do not compile.
uint32_t Sig(const char (&s)[5]) { return FourCC(s); }

// In the order of an ICC date: year, month, day, hours, minutes, seconds.
constexpr uint16_t kDate[6] = {2026, 12, 26, 8, 0, 0};

// Holds the Little CMS handle for one scope. The handle is null when the bytes are refused, so the
// tests assert on h before they read anything.
struct LcmsProfile {
  explicit LcmsProfile(const std::vector<uint8_t>& bytes)
      : h(cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()))) {}
  ~LcmsProfile() {
    if (h) cmsCloseProfile(h);
  }
  // The cast is unchecked: T must be the structure Little CMS uses for that tag, such as cmsMLU
  // for texts or cmsPipeline for tables. The result belongs to the profile and dies when the
  // handle is closed, so callers do not free it.
  template <class T>
  const T* Read(uint32_t sig) const {
    return static_cast<const T*>(cmsReadTag(h, cmsTagSignature(sig)));
  }
  cmsHPROFILE h;
};

std::string MluASCII(const cmsMLU* mlu) {
  // Zeroed first, so that a read which writes nothing yields an empty string and the comparison
  // fails cleanly.
  char text[512] = {};
  cmsMLUgetASCII(mlu, "en", "US", text, sizeof text);
  return text;
}

// The output is sized from the pipeline, but the input is not checked: it must hold at least one
// value per input channel.
std::vector<float> EvalFloat(const cmsPipeline* p, std::vector<float> in) {
  std::vector<float> out(cmsPipelineOutputChannels(p));
  cmsPipelineEvalFloat(in.data(), out.data(), p);
  return out;
}

// A serialised 'para' tag, as mAB/mBA blobs hold them.
std::vector<uint8_t> ParaBlob(uint16_t type, const double* params) {
  // The signature goes into the tag table of a profile and not into the serialised element, so any
  // code serves here.
  CParametricCurveTag para(Sig("none"));
  // The function type decides how many parameters are read: type 0 takes one (the gamma), type 3
  // takes five.
  para.SetFunction(type, params);
  return TagBytes(para);
}

// Every tag of a built profile: this engine sees the sizes and types that were written.
void ExpectEngineSees(QORGlobals* engine, CProfileBuilder& builder,
                      std::initializer_list<std::pair<uint32_t, CProfileTag*>> tags) {
  QORRef<QORProfile> profile(builder.MakeProfile());
  // A fatal failure here leaves this helper only; the calling test carries on.
  ASSERT_NE(profile.Get(), nullptr);
  (void)engine;
  // The signature comes from the list and not from the tag, because one tag object can stand under
  // several signatures, as the tone curve does for red, green and blue.
  for (const auto& [sig, tag] : tags) {
    EXPECT_EQ(profile->TagSize(sig), tag->Size()) << CodeName(sig);
    // Serialises the tag afresh as the reference. Its first four bytes are the big-endian type
    // signature, and the whole of it must equal what the profile stores at the tag's offset.
    const std::vector<uint8_t> bytes = TagBytes(*tag);
    EXPECT_EQ(profile->TagType(sig), ReadBE32(bytes.data())) << CodeName(sig);
    std::vector<uint8_t> stored(bytes.size());
    profile->ReadData(profile->TagOffset(sig), uint32_t(stored.size()), stored.data());
    EXPECT_EQ(stored, bytes) << CodeName(sig);
  }
}

}  // namespace

TEST(WriterReadBack, MatrixProfileTags) {
  ProfileTestEngine engine;
  CProfileBuilder builder(engine, Sig("mntr"), Sig("RGB "), Sig("XYZ "), 0, kDate);

  CDescriptionTag desc(nullptr, "Writer read-back");
  CCopyrightTag cprt("Copyright 2026 nobody");
  CXYZTag wtpt(Sig("wtpt"));
  wtpt.X = 0.9642;
  wtpt.Y = 1.0;
  wtpt.Z = 0.8249;
  // One row per primary, with X, Y, Z across. The Y column sums to 0.2225 + 0.7169 + 0.0606 = 1,
  // which the transform at the end of this test relies on.
  const double colorants[3][3] = {{0.4361, 0.2225, 0.0139}, {0.3851, 0.7169, 0.0971}, {0.1431, 0.0606, 0.7141}};
  CXYZTag rXYZ(Sig("rXYZ")), gXYZ(Sig("gXYZ")), bXYZ(Sig("bXYZ"));
  CXYZTag* xyz[3] = {&rXYZ, &gXYZ, &bXYZ};
  for (int i = 0; i < 3; ++i) {
    xyz[i]->X = colorants[i][0];
    xyz[i]->Y = colorants[i][1];
    xyz[i]->Z = colorants[i][2];
  }
  // One object under three signatures; each of them is read back separately below.
  CTRCTag trc(Sig("rTRC"), Sig("gTRC"), Sig("bTRC"));
  trc.gamma = 2.2;
  const double chadValues[9] = {1.0478, 0.0229, -0.0502, 0.0295, 0.9905, -0.0171, -0.0092, 0.0151, 0.7521};
  CChromaticAdaptationTag chad(Sig("chad"));
  chad.matrix = chadValues;
  CTechnologyTag tech(Sig("tech"));
  tech.value = Sig("CRT ");
  CProfileSequenceDescriptionTag pseq(Sig("pseq"));
  CTRCTag lumiCurve(Sig("kTRC"));  // written, not read by Little CMS for RGB, but laid out
  lumiCurve.gamma = 1.0;
  lumiCurve.blackOffset = 0.02;

  // The list type is spelled out because the pointers have different classes, from which a plain
  // braced list could not deduce an element type.
  for (CProfileTag* t : std::initializer_list<CProfileTag*>{&desc, &cprt, &wtpt, &rXYZ, &gXYZ, &bXYZ, &trc, &chad,
                                                            &tech, &pseq, &lumiCurve})
    builder.AddTag(t);
  const auto bytes = BuilderBytes(builder);
  LcmsProfile p(bytes);
  ASSERT_NE(p.h, nullptr);
  EXPECT_EQ(cmsGetColorSpace(p.h), cmsSigRgbData);
  // Version 2.1, which the builder's header carries when the test sets none.
  EXPECT_EQ(cmsGetEncodedICCversion(p.h), 0x02100000u);

  EXPECT_EQ(MluASCII(p.Read<cmsMLU>(Sig("desc"))), "Writer read-back");
  EXPECT_EQ(MluASCII(p.Read<cmsMLU>(Sig("cprt"))), "Copyright 2026 nobody");
  const cmsCIEXYZ* white = p.Read<cmsCIEXYZ>(Sig("wtpt"));
  ASSERT_NE(white, nullptr);
  // One step of s15Fixed16, so the stored number may be rounded either way: 0.9642 * 65536 =
  // 63189.8 passes as 63189 or 63190.
  EXPECT_NEAR(white->X, 0.9642, 1 / 65536.0);
  EXPECT_NEAR(white->Z, 0.8249, 1 / 65536.0);
  for (int i = 0; i < 3; ++i) {
    const cmsCIEXYZ* c = p.Read<cmsCIEXYZ>(xyz[i]->Signature(0));
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(c->Y, colorants[i][1], 1 / 65536.0);
  }
  for (uint32_t sig : {Sig("rTRC"), Sig("gTRC"), Sig("bTRC")}) {
    const cmsToneCurve* curve = p.Read<cmsToneCurve>(sig);
    ASSERT_NE(curve, nullptr);
    // 2.2 * 256 = 563.2 is stored as 563, a gamma of about 2.1992. The expectation must use that
    // value: at 0.5 the two gammas differ by about 1.2e-4, more than the tolerance.
    EXPECT_NEAR(cmsEvalToneCurveFloat(curve, 0.5f), std::pow(0.5, 563 / 256.0), 1e-4);  // u8Fixed8 2.2
  }
  const double* adapt = p.Read<double>(Sig("chad"));
  ASSERT_NE(adapt, nullptr);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(adapt[i], chadValues[i], 1 / 65536.0) << i;
  const cmsTechnologySignature* technology = p.Read<cmsTechnologySignature>(Sig("tech"));
  ASSERT_NE(technology, nullptr);
  EXPECT_EQ(uint32_t(*technology), Sig("CRT "));
  const cmsSEQ* sequence = p.Read<cmsSEQ>(Sig("pseq"));
  ASSERT_NE(sequence, nullptr);
  // The tag was given nothing but its signature, so both entries come from the writer itself.
  EXPECT_EQ(sequence->n, 2u);

  // The matrix/TRC model as a whole: sRGB-like primaries, D50 white from RGB 1.
  cmsHPROFILE xyzProfile = cmsCreateXYZProfile();
  cmsHTRANSFORM t = cmsCreateTransform(p.h, TYPE_RGB_DBL, xyzProfile, TYPE_XYZ_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
  ASSERT_NE(t, nullptr);
  const double one[3] = {1, 1, 1};
  double out[3];
  cmsDoTransform(t, one, out, 1);
  // Full RGB passes the curves as 1 whatever the gamma, so Y is just the sum of the three colorant
  // Ys.
  EXPECT_NEAR(out[1], 1.0, 1e-3);
  cmsDeleteTransform(t);
  cmsCloseProfile(xyzProfile);

  ExpectEngineSees(engine, builder,
                   {{Sig("desc"), &desc}, {Sig("cprt"), &cprt}, {Sig("wtpt"), &wtpt}, {Sig("gTRC"), &trc},
                    {Sig("chad"), &chad}, {Sig("tech"), &tech}, {Sig("pseq"), &pseq}, {Sig("kTRC"), &lumiCurve}});
}

TEST(WriterReadBack, GrayProfileWithMultiLocalizedTextsAndParametricCurve) {
  ProfileTestEngine engine;
  CProfileBuilder builder(engine, Sig("mntr"), Sig("GRAY"), Sig("XYZ "), 0, kDate);
  // Version 4.2, the generation of the format that the multi-localized texts and parametric curves
  // belong to. It has to be set before the bytes are laid out.
  builder.header.version = 0x04200000;
  // The two texts differ on purpose of telling them apart: reading back the Unicode one shows that
  // it was stored and not a widened ASCII text.
  QORRef<QORString> name(QORString::Make(engine, "Gray ASCII", u"Gr\u00E4u Unicode"));
  CDescriptionMLUCTag desc(engine, name.Get());
  // Only the year is passed; the tag supplies the rest of the sentence expected below.
  CCopyrightMLUCTag cprt(engine, uint16_t(2026));
  CXYZTag wtpt(Sig("wtpt"));
  wtpt.X = 0.9642;
  wtpt.Y = 1.0;
  wtpt.Z = 0.8249;
  // The sRGB curve in the order g, a, b, c, d of function type 3: (a * x + b)^g from d upwards, c
  // * x below it.
  const double params[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  CParametricCurveTag kTRC(Sig("kTRC"));
  kTRC.SetFunction(3, params);
  builder.AddTag(&desc);
  builder.AddTag(&cprt);
  builder.AddTag(&wtpt);
  builder.AddTag(&kTRC);
  const auto bytes = BuilderBytes(builder);
  LcmsProfile p(bytes);
  ASSERT_NE(p.h, nullptr);

  wchar_t wide[64] = {};
  // Little CMS takes the buffer size in bytes, not in characters, hence sizeof.
  cmsMLUgetWide(p.Read<cmsMLU>(Sig("desc")), "en", "US", wide, sizeof wide);
  EXPECT_EQ(std::wstring(wide), std::wstring(L"Gr\u00E4u Unicode"));
  EXPECT_EQ(MluASCII(p.Read<cmsMLU>(Sig("cprt"))), "Copyright 2026 Tolvo Systems Incorporated");
  const cmsToneCurve* curve = p.Read<cmsToneCurve>(Sig("kTRC"));
  ASSERT_NE(curve, nullptr);
  // 0.01 and 0.04 lie below the break at 0.04045 and test the linear part (0.04 / 12.92 = 0.0031);
  // the others test the power part.
  for (double x : {0.01, 0.04, 0.2, 0.5, 0.9}) {
    const double expected = x >= 0.04045 ? std::pow(x / 1.055 + 0.055 / 1.055, 2.4) : x / 12.92;
    EXPECT_NEAR(cmsEvalToneCurveFloat(curve, float(x)), expected, 2e-4) << x;
  }
  ExpectEngineSees(engine, builder, {{Sig("desc"), &desc}, {Sig("cprt"), &cprt}, {Sig("kTRC"), &kTRC}});

  // This engine reads the texts back as well.
  QORRef<QORProfile> profile(builder.MakeProfile());
  QORRef<QORString> read(profile->Description());
  ASSERT_NE(read.Get(), nullptr);
  // Must come before the comparison, since building a std::u16string from a null pointer is
  // undefined.
  ASSERT_NE(read->Unicode(), nullptr);
  EXPECT_EQ(std::u16string(read->Unicode()), std::u16string(u"Gr\u00E4u Unicode"));
}

TEST(WriterReadBack, LutTagsEvaluateAsWritten) {
  ProfileTestEngine engine;
  CProfileBuilder builder(engine, Sig("prtr"), Sig("RGB "), Sig("XYZ "), 0, kDate);

  // lut16 A2B0: a matrix, 5-entry input tables, a CLUT of its own coordinates, identity out.
  CTransformTagParams p16(engine);
  p16.inputChannels = 3;
  p16.outputChannels = 3;
  p16.gridPoints = 5;
  const uint16_t square[5] = {0, 4096, 16384, 36864, 65535};  // about x²
  for (int i = 0; i < 3; ++i) p16.inputCurves[i] = CurveRecord{2, 5, square};
  // Rows are outputs. They sum to 0.75, 1 and 0.875, so inputs from 0 to 1 never leave that range
  // and nothing is clipped; the coefficients are also exact in s15Fixed16.
  const double m[9] = {0.5, 0.25, 0, 0, 1, 0, 0.125, 0, 0.75};
  std::memcpy(p16.matrix, m, sizeof m);
  CTransformTag a2b0(Sig("A2B0"));
  a2b0.SetParams(p16);

  // lut8 B2A0 with a given CLUT (grid 3).
  std::vector<uint8_t> clut8(27 * 3);
  // The last index is 80, so the largest value is 240: no byte wraps and all 81 entries differ,
  // which exposes a swapped axis or channel.
  for (size_t i = 0; i < clut8.size(); ++i) clut8[i] = uint8_t(i * 3);
  CTransformTagParams p8(engine);
  p8.inputChannels = 3;
  p8.outputChannels = 3;
  p8.gridPoints = 3;
  // One byte per table entry, which makes this a lut8.
  p8.precision = 1;
  p8.clut = clut8.data();
  CTransformTag b2a0(Sig("B2A0"));
  b2a0.SetParams(p8);

  // mAB A2B1: A curves (gamma 2), a CLUT (grid 2, 16-bit), M curves (identity), a matrix
  // with offsets, B curves (gamma 0.5).
  const double g2[1] = {2.0}, g1[1] = {1.0}, gHalf[1] = {0.5};
  const auto blobA = ParaBlob(0, g2), blobM = ParaBlob(0, g1), blobB = ParaBlob(0, gHalf);
  CLutTag a2b1(engine, Sig("mAB "), Sig("A2B1"));
  a2b1.SetInputChannels(3);
  a2b1.SetOutputChannels(3);
  for (uint8_t i = 0; i < 3; ++i) {
    a2b1.SetACurve(i, blobA.data(), uint32_t(blobA.size()));
    a2b1.SetMCurve(i, blobM.data(), uint32_t(blobM.size()));
    a2b1.SetBCurve(i, blobB.data(), uint32_t(blobB.size()));
  }
  const uint8_t grid2[3] = {2, 2, 2};
  std::vector<uint16_t> clut16(8 * 3);
  for (int n = 0; n < 8; ++n) {  // node (i, j, k), first input slowest: a permutation of the axes
    // The three bits of n are the node's coordinates. For n = 6 they are (1, 1, 0), and the entry
    // becomes (0, 65535, 65535).
    const int i = n >> 2 & 1, j = n >> 1 & 1, k = n & 1;
    clut16[3 * n + 0] = uint16_t(k * 65535);
    clut16[3 * n + 1] = uint16_t(i * 65535);
    clut16[3 * n + 2] = uint16_t(j * 65535);
  }
  // The size covers the whole CLUT element: 16 grid bytes, the precision byte and 3 of padding,
  // then 24 entries of 2 bytes, 68 in all.
  a2b1.SetCLUT(grid2, 2, clut16.data(), uint32_t(20 + clut16.size() * 2));
  // Nine matrix coefficients by rows, then three offsets. For inputs from 0 to 1 the results stay
  // between 0 and 0.75, so the square root that follows is defined and unclipped.
  const double mab[12] = {0.5, 0, 0, 0, 0.5, 0, 0, 0, 0.5, 0.25, 0.125, 0};
  uint32_t mabFixed[12];
  for (int i = 0; i < 12; ++i) mabFixed[i] = S15Fixed16Nearest(mab[i]);
  a2b1.SetMatrix(mabFixed);

  // mBA B2A1 with B curves and a matrix only.
  CLutTag b2a1(engine, Sig("mBA "), Sig("B2A1"));
  b2a1.SetInputChannels(3);
  b2a1.SetOutputChannels(3);
  for (uint8_t i = 0; i < 3; ++i) b2a1.SetBCurve(i, blobB.data(), uint32_t(blobB.size()));
  b2a1.SetMatrix(mabFixed);

  for (CProfileTag* t : std::initializer_list<CProfileTag*>{&a2b0, &b2a0, &a2b1, &b2a1}) builder.AddTag(t);
  const auto bytes = BuilderBytes(builder);
  LcmsProfile p(bytes);
  ASSERT_NE(p.h, nullptr);

  const cmsPipeline* lut16 = p.Read<cmsPipeline>(Sig("A2B0"));
  ASSERT_NE(lut16, nullptr);
  for (const auto& in : std::vector<std::vector<float>>{{0, 0, 0}, {1, 1, 1}, {0.5f, 0.2f, 0.8f}, {0.9f, 0.1f, 0.3f}}) {
    const auto out = EvalFloat(lut16, in);
    for (int r = 0; r < 3; ++r) {
      // The matrix comes before the input tables. For (0.5, 0.2, 0.8) the first row gives 0.3,
      // which a linear read of the five entries turns into 0.1, not 0.09, so the expectation uses
      // the table and not x².
      const double v = m[3 * r] * in[0] + m[3 * r + 1] * in[1] + m[3 * r + 2] * in[2];
      const CurveRecord rec{2, 5, square};
      EXPECT_NEAR(out[r], EvaluateCurveRecord(&rec, v), 2e-4) << r;
    }
  }

  const cmsPipeline* lut8 = p.Read<cmsPipeline>(Sig("B2A0"));
  ASSERT_NE(lut8, nullptr);
  for (int n = 0; n < 27; ++n) {
    // The divisions inside float() are integer ones on purpose: they split n into node
    // coordinates, first input slowest. n = 14 gives (1, 1, 2), that is (0.5, 0.5, 1). On nodes no
    // interpolation takes part, so the table bytes come back themselves.
    const float in[3] = {float(n / 9) / 2, float(n / 3 % 3) / 2, float(n % 3) / 2};
    float out[3];
    cmsPipelineEvalFloat(in, out, lut8);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[c] * 255, clut8[3 * n + c], 0.02) << n;
  }

  const cmsPipeline* mAB = p.Read<cmsPipeline>(Sig("A2B1"));
  ASSERT_NE(mAB, nullptr);
  for (const auto& in : std::vector<std::vector<float>>{{0, 0, 0}, {1, 0, 0}, {0.5f, 0.7f, 0.2f}}) {
    const auto out = EvalFloat(mAB, in);
    // A: x²; CLUT: (c, a, b) = (z, x, y) multilinear; M: identity; matrix; B: sqrt.
    const double a[3] = {double(in[0]) * in[0], double(in[1]) * in[1], double(in[2]) * in[2]};
    const double c[3] = {a[2], a[0], a[1]};
    for (int r = 0; r < 3; ++r) {
      // For (0.5, 0.7, 0.2) the A curves give (0.25, 0.49, 0.04) and the CLUT (0.04, 0.25, 0.49).
      // The first row is then 0.5 * 0.04 + 0.25 = 0.27, and the B curve returns about 0.52.
      const double v = mab[3 * r] * c[0] + mab[3 * r + 1] * c[1] + mab[3 * r + 2] * c[2] + mab[9 + r];
      EXPECT_NEAR(out[r], std::sqrt(v), 2e-3) << r;
    }
  }

  const cmsPipeline* mBA = p.Read<cmsPipeline>(Sig("B2A1"));
  ASSERT_NE(mBA, nullptr);
  const auto outBA = EvalFloat(mBA, {0.25f, 0.5f, 1.0f});
  // In this direction the B curves run before the matrix. The first channel is sqrt(0.25) = 0.5,
  // then 0.5 * 0.5 + 0.25 = 0.5; the mAB order would give about 0.61.
  const double b[3] = {0.5, std::sqrt(0.5), 1.0};
  for (int r = 0; r < 3; ++r)
    EXPECT_NEAR(outBA[r], mab[3 * r] * b[0] + mab[3 * r + 1] * b[1] + mab[3 * r + 2] * b[2] + mab[9 + r], 1e-3);

  ExpectEngineSees(engine, builder, {{Sig("A2B0"), &a2b0}, {Sig("B2A0"), &b2a0}, {Sig("A2B1"), &a2b1}, {Sig("B2A1"), &b2a1}});
}

TEST(WriterReadBack, MultiProcessElements) {
  ProfileTestEngine engine;
  CProfileBuilder builder(engine, Sig("mntr"), Sig("RGB "), Sig("XYZ "), 0, kDate);
  builder.header.version = 0x04200000;

  // Per channel: (-inf, 0] y = x; (0, 1] sampled x² (4 samples); (1, inf) y = 2x - 1.
  auto makeCurve = [&] {
    // Two breakpoints make three segments, set below by index from left to right.
    const float breaks[2] = {0.0f, 1.0f};
    auto* curf = new CCurfSubElement(engine, 3, breaks);
    const float identity[4] = {1, 1, 1, -1};  // (x + 1) - 1: no negative base
    // In the order g, a, b, c of (a * x + b)^g + c. It gives 1 at x = 1 and so joins the last
    // sample.
    const float line[4] = {1, 2, -1, 0};
    // The samples stand at 0.25, 0.5, 0.75 and 1. The value at 0 is not stored, as it follows from
    // the end of the segment before.
    const float squares[4] = {0.0625f, 0.25f, 0.5625f, 1.0f};
    curf->SetSegment(0, new CParfSegment(engine, 0, identity));
    curf->SetSegment(1, new CSamfSegment(engine, 4, squares));
    curf->SetSegment(2, new CParfSegment(engine, 0, line));
    return curf;
  };
  CMpetTag d2b0(engine, Sig("D2B0"));
  d2b0.inputChannels = 3;
  d2b0.outputChannels = 3;
  auto* curves = new CCvstMpetElement(3, 3);
  // makeCurve runs once per channel, so no two channels share a curve object.
  for (uint16_t c = 0; c < 3; ++c) curves->SetCurve(c, makeCurve());
  d2b0.AddElement(curves);
  const uint8_t grid[3] = {2, 2, 2};
  std::vector<float> values(8 * 3);
  for (int n = 0; n < 8; ++n) {  // output = (1 - x, y, z) at the corners
    values[3 * n + 0] = float(1 - (n >> 2 & 1));
    values[3 * n + 1] = float(n >> 1 & 1);
    values[3 * n + 2] = float(n & 1);
  }
  d2b0.AddElement(new CCLUTMpetElement(engine, 3, 3, grid, values.data(), uint32_t(values.size())));

  CMpetTag b2d0(engine, Sig("B2D0"));
  b2d0.inputChannels = 3;
  b2d0.outputChannels = 3;
  // Curves alone, because a CLUT clamps its input to 0..1 and would hide the two outer segments.
  auto* curvesOnly = new CCvstMpetElement(3, 3);
  for (uint16_t c = 0; c < 3; ++c) curvesOnly->SetCurve(c, makeCurve());
  b2d0.AddElement(curvesOnly);

  builder.AddTag(&d2b0);
  builder.AddTag(&b2d0);
  const auto bytes = BuilderBytes(builder);
  LcmsProfile p(bytes);
  ASSERT_NE(p.h, nullptr);

  const cmsPipeline* full = p.Read<cmsPipeline>(Sig("D2B0"));
  ASSERT_NE(full, nullptr);
  // One stage per element: the segments within a curve add none.
  EXPECT_EQ(cmsPipelineStageCount(full), 2u);
  const auto out = EvalFloat(full, {0.5f, 0.75f, 0.25f});
  // The curve maps 0.5 to 0.25 and the CLUT inverts that channel. The table is linear between its
  // corners, so interpolation adds no error.
  EXPECT_NEAR(out[0], 1 - 0.25, 1e-5);
  EXPECT_NEAR(out[1], 0.5625, 1e-5);
  EXPECT_NEAR(out[2], 0.0625, 1e-5);

  const cmsPipeline* curveSet = p.Read<cmsPipeline>(Sig("B2D0"));
  ASSERT_NE(curveSet, nullptr);
  // One channel for each segment. The middle value lies halfway between two samples and gives
  // 0.15625, where x² itself would be 0.1406.
  const auto c = EvalFloat(curveSet, {-0.5f, 0.375f, 1.5f});
  EXPECT_NEAR(c[0], -0.5, 1e-5);
  EXPECT_NEAR(c[1], (0.0625 + 0.25) / 2, 1e-5);  // between the samples at 0.25 and 0.5
  EXPECT_NEAR(c[2], 2.0, 1e-5);

  ExpectEngineSees(engine, builder, {{Sig("D2B0"), &d2b0}, {Sig("B2D0"), &b2d0}});
}

TEST(WriterReadBack, CallbackSampledCMYKTableMeansTheSameLabToLittleCMS) {
  // A CMYK-to-Lab lut16 sampled from a callback: Little CMS must see the Lab the callback gave.
  ProfileTestEngine engine;
  CProfileBuilder builder(engine, Sig("prtr"), Sig("CMYK"), Sig("Lab "), 0, kDate);
  CDescriptionTag desc(nullptr, "Callback CMYK");
  CXYZTag wtpt(Sig("wtpt"));
  wtpt.X = 0.9642;
  wtpt.Y = 1.0;
  wtpt.Z = 0.8249;
  CTransformTagParams params(engine);
  params.inputSpace = FourCC("CMYK");
  params.outputSpace = FourCC("Lab ");
  params.inputChannels = 4;
  params.outputChannels = 3;
  params.gridPoints = 9;
  CTransformTag a2b0(Sig("A2B0"), Sig("A2B1"), Sig("A2B2"));
  a2b0.SetParams(params);
  // The table is sampled from this function when the tag is laid out, so it must be set before the
  // builder makes the bytes.
  a2b0.deviceToLab = PressInkToLab;
  builder.AddTag(&desc);
  builder.AddTag(&wtpt);
  builder.AddTag(&a2b0);
  const auto bytes = BuilderBytes(builder);
  LcmsProfile p(bytes);
  ASSERT_NE(p.h, nullptr);
  // A null white point means D50.
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  cmsHTRANSFORM t = cmsCreateTransform(p.h, TYPE_CMYK_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
  ASSERT_NE(t, nullptr);
  // With 9 grid points the nodes are 12.5% apart, so these inks, multiples of 25%, fall on nodes
  // and the comparison is free of interpolation error.
  const double inks[][4] = {{0, 0, 0, 0}, {100, 0, 0, 0}, {25, 50, 75, 0}, {0, 0, 0, 100}, {50, 50, 50, 50}};
  for (const auto& ink : inks) {
    double got[3], want[3];
    cmsDoTransform(t, ink, got, 1);
    // Little CMS takes ink in percent, the callback as fractions of 1.
    const double fraction[4] = {ink[0] / 100, ink[1] / 100, ink[2] / 100, ink[3] / 100};
    PressInkToLab(fraction, want);
    EXPECT_NEAR(got[0], want[0], 0.05);
    EXPECT_NEAR(got[1], want[1], 0.05);
    EXPECT_NEAR(got[2], want[2], 0.05);
  }
  cmsDeleteTransform(t);
  cmsCloseProfile(lab);
}

#else

// Keeps the suite present in such builds and reports it as skipped, not silently absent.
TEST(WriterReadBack, Unavailable) { GTEST_SKIP() << "built without Little CMS"; }

#endif
