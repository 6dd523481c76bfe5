// Matrix steps: quantisation with carried rounding, the choice of record kind, and the 3x4
// matrix functions against double-precision and published references.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "icc/bradford.h"
#include "icc/color_spaces.h"
#include "icc/lstar.h"
#include "icc/matrix3x4.h"
#include "icc_builder.h"
#include "profile/media_white_adaptation.h"
#include "profile/memory_profile.h"
#include "qor/fourcc.h"
#include "step_test_engine.h"
#include "transform/engine/matrix_step.h"

namespace {

// Takes a row-major 3x4 list with each row's offset in its fourth place. Exactly twelve values are
// needed: fewer would leave part of v unset, more would run past it.
std::unique_ptr<ICCStep3by4Matrix> Matrix(QORGlobals* e, std::initializer_list<double> m, bool unclamped = false) {
  double v[12];
  std::copy(m.begin(), m.end(), v);
  return std::unique_ptr<ICCStep3by4Matrix>(new (e) ICCStep3by4Matrix(e, v, unclamped));
}

constexpr double kIdentity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

}  // namespace

// The kind follows from the zeros, the offsets, the clamp flag and the fraction bits. The identity
// stands in the table twice, since without clamping it goes to the general offset kernel instead
// of the scaling one.
TEST(MatrixStep, RecordKindFollowsShape) {
  StepEngine e;
  struct Case {
    const char* name;
    std::initializer_list<double> m;
    bool unclamped;
    uint32_t kind;
    bool identity;
  } cases[] = {
      {"identity", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, false, kStepScaleClamp, true},
      {"identity unclamped", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, true, kStepMatrixOffset, true},
      {"offset", {1, 0, 0, 0.1, 0, 1, 0, 0, 0, 0, 1, 0}, false, kStepMatrixOffsetClamp, false},
      {"diagonal with zeros", {0.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0}, false, kStepScaleClamp, false},
      {"gray to three", {0.3, 0, 0, 0, 0.6, 0, 0, 0, 0.1, 0, 0, 0}, false, kStepOneToThree, false},
      {"weighted sum", {0.3, 0.59, 0.11, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false, kStepWeightedSum, false},
      {"full", {0.4, 0.3, 0.2, 0, 0.2, 0.7, 0.1, 0, 0.0, 0.1, 0.9, 0}, false, kStepMatrixClamp, false},
      {"full unclamped", {0.4, 0.3, 0.2, 0, 0.2, 0.7, 0.1, 0, 0.0, 0.1, 0.9, 0}, true, kStepMatrixOffset, false},
      {"16 fraction bits", {200, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, false, kStepMatrixOffsetClamp, false},
  };
  // The last row is diagonal like the scaling rows, yet its 200 needs 16 fraction bits and sends
  // it to the general kernel.
  for (const Case& c : cases) {
    auto step = Matrix(e, c.m, c.unclamped);
    EXPECT_EQ(step->Record().kind, c.kind) << c.name;
    EXPECT_EQ(step->IsIdentity(), c.identity) << c.name;
  }
}

// Coefficients are 32-bit with 24 fraction bits while they fit: 127 x 2^24 is 2130706432, below
// 2^31, which 128 x 2^24 would reach. One larger coefficient switches the whole matrix.
TEST(MatrixStep, FractionBitsSwitchAbove127) {
  StepEngine e;
  EXPECT_EQ(Matrix(e, {127, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0})->FractionBits(), 24);
  EXPECT_EQ(Matrix(e, {127.0001, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0})->FractionBits(), 16);
  EXPECT_EQ(Matrix(e, {1, 0, 0, 500, 0, 1, 0, 0, 0, 0, 1, 0})->FractionBits(), 24) << "offsets do not count";
  auto big = Matrix(e, {200, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
  EXPECT_EQ(big->FixedCoefficients()[0], 200 << 16);
  EXPECT_EQ(big->FixedCoefficients()[4], 1 << 16);
}

// A coefficient's rounding remainder is added to the next one in its row. In the first row
// 5033164.8 becomes 5033165 and carries -0.2; 9898557.44 becomes 9898557 and carries 0.24;
// 1845493.76 becomes 1845494. The sum is 16777216, exactly 1.0.
TEST(MatrixStep, RowRoundingCarriesTheRemainder) {
  StepEngine e;
  auto step = Matrix(e, {0.3, 0.59, 0.11, 0, 1e-9, 0.5, 0.5, 0, 0, 0, 1, 0});
  const int32_t* f = step->FixedCoefficients();
  const double s = 16777216.0;
  EXPECT_EQ(f[0], std::lround(0.3 * s));
  const double carry1 = 0.3 * s - f[0];
  EXPECT_EQ(f[1], std::lround(0.59 * s + carry1));
  EXPECT_EQ(f[0] + f[1] + f[2], 1 << 24) << "the row sums survive the rounding";
  EXPECT_EQ(f[3], 0) << "a coefficient that rounds to zero stays zero";
  EXPECT_EQ(f[4], 1 << 23);
  // 0.1 is 1677721.6 units: rounded alone each would be 1677722; with the carry the middle
  // one takes the remainders (-0.4, then +0.2) and the row sums to 0.3 within one unit.
  auto tenths = Matrix(e, {0.1, 0.1, 0.1, 0, 0, 1, 0, 0, 0, 0, 1, 0});
  EXPECT_EQ(tenths->FixedCoefficients()[0], 1677722);
  EXPECT_EQ(tenths->FixedCoefficients()[1], 1677721);
  EXPECT_EQ(tenths->FixedCoefficients()[2], 1677722);
  // Float copies are the fixed values converted back.
  EXPECT_EQ(step->FloatCoefficients()[0], float(f[0] / s));
  // Offsets: 20 fraction bits, rounded half away from zero, no carry.
  auto off = Matrix(e, {1, 0, 0, -0.5 / 1048576, 0, 1, 0, 0.25, 0, 0, 1, 1.5 / 1048576});
  // Half a unit below zero tells the rounding rules apart: half away from zero gives -1, while
  // half to even or floor(x + 0.5) would give 0.
  EXPECT_EQ(off->FixedOffsets()[0], -1);
  EXPECT_EQ(off->FixedOffsets()[1], 262144);
  EXPECT_EQ(off->FixedOffsets()[2], 2);
}

// Two particular matrices have kernels of their own, recognised from the values given to the
// constructor. These kernels clamp, so the same matrix built as unclamped has to take the general
// kind.
TEST(MatrixStep, LinearLabMatricesGetTheirKernels) {
  StepEngine e;
  double m[12];
  MakeXYZToLinearLabMatrix(m);
  auto forward = std::unique_ptr<ICCStep3by4Matrix>(new (e.engine) ICCStep3by4Matrix(e, m, false));
  EXPECT_EQ(forward->Record().kind, kStepXYZToLinearLab);
  MakeLinearLabToXYZMatrix(m);
  auto inverse = std::unique_ptr<ICCStep3by4Matrix>(new (e.engine) ICCStep3by4Matrix(e, m, false));
  EXPECT_EQ(inverse->Record().kind, kStepLinearLabToXYZ);
  auto unclamped = std::unique_ptr<ICCStep3by4Matrix>(new (e.engine) ICCStep3by4Matrix(e, m, true));
  EXPECT_EQ(unclamped->Record().kind, kStepMatrixOffset);
  // Both kernels compute their matrices (within the single-precision constants).
  double forwardM[12], inverseM[12];
  MakeXYZToLinearLabMatrix(forwardM);
  MakeLinearLabToXYZMatrix(inverseM);
  for (float y : {0.1f, 0.3f, 0.45f}) {
    const float xyz[3] = {y * 0.96f, y, y * 0.8f};
    double a = xyz[0], b = xyz[1], c = xyz[2];
    ApplyMatrix3x4(forwardM, a, b, c);
    const auto lab = RunChain(forward.get(), {xyz[0], xyz[1], xyz[2]});
    EXPECT_NEAR(lab[0], std::min(a, 1.0), 1e-6);
    EXPECT_NEAR(lab[1], std::clamp(b, 0.0, 1.0), 1e-6);
    EXPECT_NEAR(lab[2], std::clamp(c, 0.0, 1.0), 1e-6);
    // The way back can recover xyz only where the forward clamp cut nothing; the wider bound
    // leaves room for two single-precision passes.
    const auto back = RunChain(inverse.get(), lab);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[k], xyz[k], 2e-6) << k;
  }
}

// Random matrices run through the step and through ApplyMatrix3x4 in double precision. The trial
// number modulo 4 picks the shape: 0 is full with offsets, 1 has no offsets, 2 keeps the diagonal
// and the offsets, 3 is full and unclamped.
TEST(MatrixStep, KernelsMatchDoubleReference) {
  StepEngine e;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coef(-1.5, 1.5), in(0.0, 1.0);
  for (int trial = 0; trial < 200; ++trial) {
    double m[12];
    for (double& v : m) v = coef(rng);
    if (trial % 4 == 1) m[3] = m[7] = m[11] = 0;                        // kind 2
    if (trial % 4 == 2) m[1] = m[2] = m[4] = m[6] = m[8] = m[9] = 0;    // kinds 3
    const bool unclamped = trial % 4 == 3;
    std::unique_ptr<ICCStep3by4Matrix> step(new (e.engine) ICCStep3by4Matrix(e, m, unclamped));
    double x = in(rng), y = in(rng), z = in(rng);
    // The step has to run first, since the reference call on the next line replaces x, y and z by
    // its results.
    const auto out = RunChain(step.get(), {float(x), float(y), float(z)});
    ApplyMatrix3x4(m, x, y, z);
    const double ref[3] = {x, y, z};
    for (int c = 0; c < 3; ++c) {
      const double want = unclamped ? ref[c] : std::clamp(ref[c], 0.0, 1.0);
      EXPECT_NEAR(out[c], want, 2e-6) << "trial " << trial << " channel " << c;
    }
  }
}

// Row 0 gives 0.2 x 0.5 + 0.3 x 0.25 + 0.1 x 0.75 + 0.1 = 0.35 and must turn into 0.65. Both lie
// inside 0..1, so clamping plays no part.
TEST(MatrixStep, ComplementOutputRow) {
  StepEngine e;
  auto step = Matrix(e, {0.2, 0.3, 0.1, 0.1, 0, 1, 0, 0, 0, 0, 1, 0});
  const auto before = RunChain(step.get(), {0.5f, 0.25f, 0.75f});
  ComplementMatrixOutputRow(*step, 0);
  const auto after = RunChain(step.get(), {0.5f, 0.25f, 0.75f});
  EXPECT_NEAR(after[0], 1.0f - before[0], 1e-6);
  EXPECT_FLOAT_EQ(after[1], before[1]);
}

TEST(MatrixMath, MultiplyAppliesSecondFirst) {
  const double a[12] = {2, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0};   // x -> 2x + 1
  const double b[12] = {1, 0, 0, 3, 0, 1, 0, 0, 0, 0, 1, 0};   // x -> x + 3
  double ab[12];
  MultiplyMatrix3x4(ab, a, b);  // b then a: 2(x + 3) + 1
  double x = 1, y = 0, z = 0;
  ApplyMatrix3x4(ab, x, y, z);
  EXPECT_DOUBLE_EQ(x, 9.0);
  // Before this call ab is x -> 2x + 7; applied twice it is x -> 4x + 21, so 0 goes to 21. The
  // output is also both inputs, so no entry may be overwritten while it is still needed.
  MultiplyMatrix3x4(ab, ab, ab);  // aliasing allowed
  x = 0, y = 0, z = 0;
  ApplyMatrix3x4(ab, x, y, z);
  EXPECT_DOUBLE_EQ(x, 2 * 7 + 7);
}

TEST(MatrixMath, InversionAndSingularity) {
  double m[12] = {0.4, 0.3, 0.2, 0.1, 0.2, 0.7, 0.1, -0.2, 0.0, 0.1, 0.9, 0.05};
  double inv[12];
  CopyMatrix3x4(inv, m);
  ASSERT_TRUE(InvertMatrix3x4(inv));
  double p[12];
  MultiplyMatrix3x4(p, inv, m);
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(p[i], kIdentity[i], 1e-12) << i;
  double offsets[3];
  // The inverse of y = Ax + t is A^-1 y - A^-1 t. InverseMatrixOffset gives A^-1 t, hence the
  // opposite sign to the inverse's own fourth column.
  InverseMatrixOffset(m, offsets);
  EXPECT_NEAR(offsets[0], -inv[3], 1e-15);

  double singular[12] = {1e-7, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};  // determinant 1e-7
  double copy[12];
  CopyMatrix3x4(copy, singular);
  // A determinant this small counts as singular although an exact inverse exists, and the refused
  // matrix must come back unchanged. InverseMatrixOffset answers the same matrix with an error.
  EXPECT_FALSE(InvertMatrix3x4(singular));
  for (int i = 0; i < 12; ++i) EXPECT_EQ(singular[i], copy[i]);
  EXPECT_EQ(CodeOf([&] { InverseMatrixOffset(singular, offsets); }), QOR_ERR_BPRO);
}

TEST(MatrixMath, QuantizeCarriesOffsetIntoCoefficients) {
  double m[12] = {0.30004, 0.59004, 0.11004, 0.00004, 0, 1, 0, 0, 0, 0, 1, 0};
  const double sum = m[0] + m[1] + m[2] + m[3];
  // In units of 1/65536 the row is 19663.42, 38668.86, 7211.58 and 2.62, in all 65546.49. Rounded
  // one by one they would sum to 65547, 0.514 units off and outside the half unit allowed. The
  // offset becomes 3 by itself and its remainder of -0.38 goes into the coefficients, which brings
  // the sum to 65546.
  QuantizeMatrix3x4(m, 65536);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(m[i] * 65536, std::round(m[i] * 65536));
  EXPECT_NEAR(m[0] + m[1] + m[2] + m[3], sum, 0.5 / 65536 + 1e-12);
  EXPECT_EQ(m[3], std::round(0.00004 * 65536) / 65536);
}

TEST(MatrixMath, BradfordMatchesPublishedValues) {
  // D65 to D50 with the Bradford cone matrix (published to seven decimals).
  const double d65[3] = {0.95047, 1.0, 1.08883}, d50[3] = {0.96422, 1.0, 0.82521};
  const double published[12] = {1.0478112, 0.0228866, -0.0501270, 0, 0.0295424, 0.9904844, -0.0170491, 0,
                                -0.0092345, 0.0150436, 0.7521316, 0};
  double m[12];
  ASSERT_TRUE(MakeBradfordAdaptation(m, d65, d50));
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(m[i], published[i], 1e-6) << i;
  ASSERT_TRUE(MakeBradfordAdaptation(m, d50, d50));
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(m[i], kIdentity[i], 1e-12) << i;
  // A black source white has zero cone responses, so there is no ratio to scale by and the
  // function returns false.
  const double black[3] = {0, 0, 0};
  EXPECT_FALSE(MakeBradfordAdaptation(m, black, d50));
}

namespace {

QORProfile* OpenProfile(QORGlobals* e, const IccBytes& bytes) {
  return MakeMemoryProfile(e, bytes.data(), uint32_t(bytes.size()), 1);
}

IccBytes Sf32Tag(const double k[9]) {
  IccBytes payload;
  for (int i = 0; i < 9; ++i) {
    // Signed 16.16 fixed point, high byte first: 1.0478 becomes 68669 = 0x00010C3D. The step
    // through int32_t gives negative entries their two's complement pattern, so -0.0501 becomes
    // -3283 = 0xFFFFF32D.
    const uint32_t v = uint32_t(int32_t(std::lround(k[i] * 65536)));
    for (int b = 3; b >= 0; --b) payload.push_back(uint8_t(v >> (8 * b)));
  }
  return RawTag("sf32", payload);
}

}  // namespace

// BuildMediaWhiteAdaptation takes the white in 16.16 units and picks one of three constructions
// from the profile's version and its 'chad' tag. Three in-memory profiles lead it through them.
TEST(MatrixMath, MediaWhiteAdaptationByVersionAndChad) {
  StepEngine e;
  const int32_t d50[3] = {63190, 65536, 54061};
  const int32_t d65[3] = {62289, 65536, 71372};
  auto wtpt = XYZTag(d65[0], d65[1], d65[2]);
  double m[12];

  // Version 4 without 'chad': a plain scaling to the media white.
  QORProfile* v4 = OpenProfile(e, IccBuilder().Version(0x04300000).DeviceClass("mntr").ColorSpace("RGB ").PCS("XYZ ").Tag("wtpt", wtpt).Build());
  BuildMediaWhiteAdaptation(d50, v4, m);
  EXPECT_NEAR(m[0], double(d65[0]) / d50[0], 1e-12);
  EXPECT_NEAR(m[10], double(d65[2]) / d50[2], 1e-12);
  EXPECT_EQ(m[1], 0.0);
  v4->UnReference();

  // Version 2: Bradford from the white to the media white.
  QORProfile* v2 = OpenProfile(e, IccBuilder().Version(0x02100000).DeviceClass("mntr").ColorSpace("RGB ").PCS("XYZ ").Tag("wtpt", wtpt).Build());
  BuildMediaWhiteAdaptation(d50, v2, m);
  double bradford[12];
  const double w[3] = {d50[0] / 65536.0, 1, d50[2] / 65536.0}, t[3] = {d65[0] / 65536.0, 1, d65[2] / 65536.0};
  ASSERT_TRUE(MakeBradfordAdaptation(bradford, w, t));
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(m[i], bradford[i], 1e-12);
  v2->UnReference();

  // 'chad': out = chad^-1 · diag(media / white).
  const double k[9] = {1.0478, 0.0229, -0.0501, 0.0295, 0.9905, -0.0171, -0.0092, 0.0150, 0.7521};
  // The media white equals the white passed in, so the diagonal factor is the identity and the
  // result must be the inverse of 'chad' alone.
  QORProfile* chad = OpenProfile(e, IccBuilder().Version(0x04300000).DeviceClass("mntr").ColorSpace("RGB ").PCS("XYZ ").Tag("wtpt", XYZTag(d50[0], d50[1], d50[2])).Tag("chad", Sf32Tag(k)).Build());
  BuildMediaWhiteAdaptation(d50, chad, m);
  double kk[12] = {};
  // Spreads the 3x3 values over a 3x4 matrix, so k[5] lands at 4 x 1 + 2 = 6. They are rounded to
  // 1/65536 as the tag stores them; unrounded values would miss the 1e-9 bound.
  for (int i = 0; i < 9; ++i) kk[4 * (i / 3) + i % 3] = std::lround(k[i] * 65536) / 65536.0;
  double product[12];
  MultiplyMatrix3x4(product, kk, m);
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(product[i], kIdentity[i], 1e-9) << i;
  // With X = 0 in the white, media / white cannot be formed, and that has to surface as an error.
  const int32_t zero[3] = {0, 65536, 54061};
  EXPECT_EQ(CodeOf([&] { BuildMediaWhiteAdaptation(zero, chad, m); }), QOR_ERR_BPRO);
  chad->UnReference();
}

TEST(MatrixMath, LStarConversions) {
  EXPECT_NEAR(YToLStar(1.0), 100.0, 1e-12);
  // L* = 8 is where the straight part near black meets the cube, at Y = 0.008856.
  EXPECT_DOUBLE_EQ(LStarToY(8), 8 * 0.0011070564598794539);
  EXPECT_DOUBLE_EQ(YToLStar(-0.5), -YToLStar(0.5));
  for (double L = 0; L <= 100; L += 0.5) EXPECT_NEAR(YToLStar(LStarToY(L)), L, 1e-3) << L;
}

TEST(MatrixMath, ColorSpaces) {
  const struct {
    const char* s;
    uint32_t n;
  } spaces[] = {{"GRAY", 1}, {"RGB ", 3}, {"Lab ", 3}, {"XYZ ", 3}, {"YCbr", 3}, {"3CLR", 3}, {"CMYK", 4},
                {"4CLR", 4}, {"2CLR", 2}, {"5CLR", 5}, {"9CLR", 9}, {"ACLR", 10}, {"FCLR", 15}};
  // In the nCLR signatures the first character is a hexadecimal digit giving the channel count: A
  // is 10, F is 15, and G is refused below.
  for (const auto& c : spaces) EXPECT_EQ(ColorSpaceChannels(QOR_FOURCC(c.s[0], c.s[1], c.s[2], c.s[3])), c.n) << c.s;
  EXPECT_EQ(CodeOf([] { ColorSpaceChannels(FourCC("HSV ")); }), QOR_ERR_BPRO);
  EXPECT_EQ(CodeOf([] { ColorSpaceChannels(FourCC("GCLR")); }), QOR_ERR_BPRO);
  EXPECT_FALSE(IsValidProfileSpace(FourCC("RGB "), true));
  EXPECT_TRUE(IsValidProfileSpace(FourCC("RGB "), false));
  EXPECT_TRUE(IsValidProfileSpace(FourCC("Lab "), true));
  EXPECT_TRUE(IsValidProfileSpace(FourCC("FCLR"), false));
  EXPECT_FALSE(IsValidProfileSpace(FourCC("1CLR"), false));
  EXPECT_FALSE(IsValidProfileSpace(FourCC("HSV "), false));
  EXPECT_EQ(CompareDoubles(1, 2), -1);
  EXPECT_EQ(CompareDoubles(2, 2), 0);
}
