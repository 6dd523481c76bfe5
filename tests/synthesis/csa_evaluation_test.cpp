// Evaluation of PostScript CIE-based colour space records and the tests that classify them.

#include "synthesis/csa_evaluation.h"

#include <gtest/gtest.h>

#include "csa_test_records.h"
#include "raised_code.h"

// Samples are squares, so a result tells which entries were read. With the range 0..255 the sample
// index equals the input: 10.5 lies halfway between s[10] = 100 and s[11] = 121 and gives 110.5.
TEST(CSADecode, LimitsInterpolatesAndRefusesUnknownKinds) {
  const CSADecodeProc identity{QOR_CSA_DECODE_IDENTITY, nullptr};
  EXPECT_EQ(EvaluateCSADecode(&identity, 0, 1, 2), 1);
  EXPECT_EQ(EvaluateCSADecode(&identity, 0, 1, -0.5), 0);
  EXPECT_EQ(EvaluateCSADecode(&identity, 0, 1, NAN), 0) << "NaN takes the minimum";
  double s[256];
  for (int i = 0; i < 256; ++i) s[i] = i * i;
  const CSADecodeProc sampled{QOR_CSA_DECODE_SAMPLED, s};
  EXPECT_EQ(EvaluateCSADecode(&sampled, 2, 2, 7), 0) << "an empty range gives sample 0";
  EXPECT_EQ(EvaluateCSADecode(&sampled, 0, 1, 1), 255 * 255) << "the maximum reads sample 255";
  EXPECT_DOUBLE_EQ(EvaluateCSADecode(&sampled, 0, 255, 10.5), (100 + 121) / 2.0);
  // The sample array is valid here, so the kind alone causes the refusal; noSamples turns that
  // round with a known kind and a null array.
  const CSADecodeProc unknown{3, s};
  const CSADecodeProc noSamples{QOR_CSA_DECODE_SAMPLED, nullptr};
  EXPECT_EQ(CodeOf([&] { EvaluateCSADecode(&unknown, 0, 1, 0.5); }), QOR_ERR_PARM);
  EXPECT_EQ(CodeOf([&] { EvaluateCSADecode(&noSamples, 0, 1, 0.5); }), QOR_ERR_PARM);
}

TEST(CSAEvaluate, IdentityABCLimitsToRangesAndDropsNegatives) {
  CSAFixture f;
  f.record.type = QOR_CSA_BASED_ABC;
  const double range[6] = {-1, 2, 0, 1, 0, 3};
  std::memcpy(f.record.rangeABC, range, sizeof range);
  // Opening RangeLMN below 0 lets A = -0.5 pass both range limits. The 0 expected in X then comes
  // from the last step that drops negatives, not from a range.
  f.record.rangeLMN[0] = -1;
  double xyz[3];
  EvaluateCSAToXYZ(&f.record, xyz, 0, -0.5, 1.5, 0.25, 0);
  EXPECT_EQ(xyz[0], 0) << "negative results become 0";
  EXPECT_EQ(xyz[1], 1);
  EXPECT_EQ(xyz[2], 0.25);
  // With the flag at 1 the inputs are fractions of RangeABC: A becomes -1 + 0.5 * 3 = 0.5, and C
  // becomes 0.5 * 3 = 1.5, which RangeLMN then cuts to 1.
  EvaluateCSAToXYZ(&f.record, xyz, 1, 0.5, 0.5, 0.5, 0);
  EXPECT_EQ(xyz[0], 0.5) << "normalised inputs scale over RangeABC";
  EXPECT_EQ(xyz[2], 1) << "RangeLMN limits the third channel";
  f.record.type = 7;
  EXPECT_EQ(CodeOf([&] { EvaluateCSAToXYZ(&f.record, xyz, 0, 0, 0, 0, 0); }), QOR_ERR_PARM);
}

TEST(CSAEvaluate, TablesInterpolateAndRefuseWhatCannotBeLookedUp) {
  CSAFixture f;
  // Byte 0 follows D, byte 1 E, byte 2 F: the table is the identity on 3 points.
  f.TableDEF(3, [](double d, double e, double g) {
    // A factor of 254 puts the middle point at exactly 127, so truncation to uint8_t loses nothing
    // and the table stays linear: 0.25 interpolates to 63.5 / 255.
    return std::array<uint8_t, 3>{uint8_t(d * 254), uint8_t(e * 254), uint8_t(g * 254)};
  });
  double xyz[3];
  EvaluateCSAToXYZ(&f.record, xyz, 1, 0.25, 0.75, 1, 0);
  EXPECT_NEAR(xyz[0], 0.25 * 254 / 255, 1e-12);
  EXPECT_NEAR(xyz[1], 0.75 * 254 / 255, 1e-12);
  EXPECT_NEAR(xyz[2], 254 / 255.0, 1e-12);

  CSAFixture g;
  // The sizes differ so that mixed-up axes would show in the results. The middle point of E
  // truncates to 127, so 0.25 reads 63.5 / 255 = 0.2490, which is why that check allows 2e-3.
  const int m[4] = {2, 3, 2, 4};
  g.TableDEFG(m, [](double d, double e, double, double l) {
    return std::array<uint8_t, 3>{uint8_t(d * 255), uint8_t(e * 255), uint8_t(l * 255)};
  });
  EvaluateCSAToXYZ(&g.record, xyz, 1, 0.5, 0.25, 0.3, 0.6);
  EXPECT_NEAR(xyz[0], 0.5, 1e-12);
  EXPECT_NEAR(xyz[1], 0.25 * 255 / 255, 2e-3);
  EXPECT_NEAR(xyz[2], 0.6, 2e-3);

  struct Case {
    const char* what;
    std::function<void(CSARecord&)> spoil;
  } cases[] = {
      {"a size of 1", [](CSARecord& r) { r.tableSize[1] = 1; }},
      {"no table", [](CSARecord& r) { r.tableDEF = nullptr; }},
      {"a domain that does not increase", [](CSARecord& r) { r.rangeHIJK[5] = 0; }},
      {"a NaN domain", [](CSARecord& r) { r.rangeHIJK[0] = NAN; }},
  };
  for (const Case& c : cases) {
    // The copy is shallow: its table pointers still lead into f, which must stay alive. Spoiling a
    // copy leaves f.record valid, so a case fails for its own defect alone.
    CSARecord r = f.record;
    c.spoil(r);
    EXPECT_EQ(CodeOf([&] { EvaluateCSAToXYZ(&r, xyz, 1, 0.5, 0.5, 0.5, 0); }), QOR_ERR_PARM) << c.what;
  }
}

TEST(CSATests, CalRGBLikeSpaceIsRGBAndNotXYZ) {
  CSAFixture f;
  MakeCalRGBLike(f);
  EXPECT_TRUE(LooksLikeRGB(&f.record));
  EXPECT_FALSE(IsCSAXYZ(&f.record));
  EXPECT_FALSE(LooksLikeCMYK(&f.record));
  EXPECT_FALSE(CoversFullLabRange(&f.record));
  double white[3];
  // White is where all three inputs are 1, so its X is the sum of the X terms of MatrixABC: 0.4124
  // + 0.3576 + 0.1805 = 0.9505.
  EstimateCSAWhitePoint(&f.record, white);
  EXPECT_NEAR(white[0], 0.9505, 1e-4);
  EXPECT_NEAR(white[1], 1.0, 1e-4);

  CSAFixture linear;
  linear.record.type = QOR_CSA_BASED_ABC;
  // Scaling X by a constant leaves the space linear with separate channels, so it still counts as
  // XYZ.
  linear.record.matrixLMN[0] = 0.9642;
  EXPECT_TRUE(IsCSAXYZ(&linear.record));

  f.record.decodeABC[1].kind = 9;
  EXPECT_EQ(CodeOf([&] { LooksLikeRGB(&f.record); }), QOR_ERR_PARM) << "a test passes the failure on";
}

TEST(CSATests, LabSpaceIsRecognisedForItsRangesAndItsWhiteEstimated) {
  CSAFixture f;
  // The white must be set before MakeLabSpace, which multiplies it into the DecodeLMN samples; a
  // later change would leave the samples on the old white.
  f.record.whitePoint[0] = 0.9642, f.record.whitePoint[2] = 0.8249;
  MakeLabSpace(f);
  EXPECT_TRUE(CoversFullLabRange(&f.record));
  double lab[6];
  CSALabRanges(&f.record, lab);
  EXPECT_EQ(lab[3], 127);
  EXPECT_TRUE(IsCSALab(&f.record, lab));
  EXPECT_FALSE(LooksLikeRGB(&f.record));
  double white[3];
  EstimateCSAWhitePoint(&f.record, white);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(white[c], f.record.whitePoint[c], 1e-4);

  CSAFixture half;
  // The lowest third channel is 16/116 - 20/200 = 0.038 and the highest is 66/116 + 21/200 =
  // 0.674, so nothing is cut. With the default limits, b = 127 would give 16/116 - 0.635, below 0.
  MakeLabSpace(half, 50, 21);  // every point inside RangeLMN
  EXPECT_FALSE(CoversFullLabRange(&half.record));
  CSALabRanges(&half.record, lab);
  EXPECT_TRUE(IsCSALab(&half.record, lab));

  CSAFixture rgb;
  MakeCalRGBLike(rgb);
  // The full Lab ranges are passed in place of the record's own, so the answer has to come from
  // the colours the record computes.
  const double full[6] = {0, 100, -128, 127, -128, 127};
  EXPECT_FALSE(IsCSALab(&rgb.record, full));
}

TEST(CSATests, CMYKLikeTable) {
  CSAFixture f;
  const int m[4] = {3, 3, 3, 3};
  // Lab-encoded bytes of a simple subtractive model, decoded by a Lab ABC stage.
  f.TableDEFG(m, [](double c, double mg, double y, double k) {
    const double L = 100 * (1 - 0.3 * c - 0.3 * mg - 0.1 * y) * (1 - 0.9 * k);
    const double a = (-60 * c + 70 * mg) * (1 - k);
    const double b = (-40 * c - 10 * mg + 80 * y) * (1 - k);
    return std::array<uint8_t, 3>{uint8_t(std::lround(L * 2.55)), uint8_t(std::lround(a + 128)),
                                  uint8_t(std::lround(b + 128))};
  });
  // The decode procedures copied below point at sample arrays owned by lab, so lab has to outlive
  // the evaluations of f.record.
  CSAFixture lab;
  MakeLabSpace(lab);
  std::memcpy(f.record.rangeABC, lab.record.rangeABC, sizeof f.record.rangeABC);
  std::memcpy(f.record.decodeABC, lab.record.decodeABC, sizeof f.record.decodeABC);
  std::memcpy(f.record.decodeLMN, lab.record.decodeLMN, sizeof f.record.decodeLMN);
  std::memcpy(f.record.matrixABC, lab.record.matrixABC, sizeof f.record.matrixABC);
  f.record.type = QOR_CSA_BASED_DEFG;
  EXPECT_TRUE(LooksLikeCMYK(&f.record));
  double white[3];
  EstimateCSAWhitePoint(&f.record, white);
  EXPECT_NEAR(white[1], 1.0, 0.02);
}
