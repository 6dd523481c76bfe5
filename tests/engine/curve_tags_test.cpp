// Curve tags ('curv' with 0, 1 and n entries, 'para' of every function type) as curve steps,
// and their inversion, against double-precision evaluations of the ICC functions.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "icc_builder.h"
#include "profile/memory_profile.h"
#include "qor/fourcc.h"
#include "step_test_engine.h"
#include "transform/engine/curve_tags.h"
#include "transform/engine/table_1d_makers.h"
#include "transform/engine/table_1d_step.h"

namespace {

void Put16(IccBytes& b, uint16_t v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}
void Put32(IccBytes& b, uint32_t v) {
  Put16(b, uint16_t(v >> 16));
  Put16(b, uint16_t(v));
}

IccBytes Curv(const std::vector<uint16_t>& entries) {
  IccBytes b;
  Put32(b, Sig("curv"));
  Put32(b, 0);
  Put32(b, uint32_t(entries.size()));
  for (uint16_t v : entries) Put16(b, v);
  return b;
}

IccBytes Para(uint16_t type, const std::vector<double>& p) {
  IccBytes b;
  Put32(b, Sig("para"));
  Put32(b, 0);
  Put16(b, type);
  Put16(b, 0);
  for (double v : p) Put32(b, uint32_t(int32_t(std::lround(v * 65536))));
  return b;
}

// The ICC parametric functions, in double precision, for x in [0, 1].
double ParaReference(uint16_t type, const std::vector<double>& q, double x) {
  std::vector<double> p = q;
  p.resize(7, 0.0);
  // The tag stores s15Fixed16 values.
  for (double& v : p) v = std::lround(v * 65536) / 65536.0;
  const double g = p[0], a = p[1], b = p[2], c = p[3], d = p[4], e = p[5], f = p[6];
  switch (type) {
    case 0: return std::pow(x, g);
    case 1: return x >= -b / a && a * x + b > 0 ? std::pow(a * x + b, g) : 0;
    case 2: return x >= -b / a && a * x + b > 0 ? std::pow(a * x + b, g) + c : c;
    case 3: return x >= d ? (a * x + b > 0 ? std::pow(a * x + b, g) : 0) : c * x;
    default: return x >= d ? (a * x + b > 0 ? std::pow(a * x + b, g) + e : e) : c * x + f;
  }
}

class CurveTags : public ::testing::Test {
 protected:
  // A profile holding the curve as 'rTRC'; the curve step made from it.
  ICCStep1DTable* Make(const IccBytes& curve, bool overRange, uint32_t* used = nullptr, const char* cls = "mntr",
                       bool repair = false) {
    const IccBytes bytes = IccBuilder().DeviceClass(cls).Tag("rTRC", curve).Build();
    QORProfile* p = MakeMemoryProfile(e.engine, bytes.data(), uint32_t(bytes.size()), 1);
    struct Release {
      QORProfile* p;
      ~Release() { p->UnReference(); }
    } release{p};
    uint32_t size = p->TagSize(FourCC("rTRC"));
    ICCStep1DTable* step = MakeCurveTagStep(p, p->TagOffset(FourCC("rTRC")), size, 0, overRange, repair);
    if (used != nullptr) *used = size;
    return step;
  }
  uint32_t Error(const IccBytes& curve, bool overRange = false) {
    return CodeOf([&] { delete Make(curve, overRange); });
  }

  StepEngine e;
};

struct ParaCase {
  uint16_t type;
  std::vector<double> p;
};
const ParaCase kParaCases[] = {
    {0, {2.2}},
    {0, {0.5}},
    {1, {2.4, 1.1, -0.1}},
    {2, {2.0, 1.0, -0.1, 0.05}},
    {3, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045}},
    {4, {2.2, 0.9, 0.1, 0.3, 0.2, 0.0, 0.0007}},
};

}  // namespace

TEST_F(CurveTags, CurvEntryCounts) {
  uint32_t used = 0;
  std::unique_ptr<ICCStep1DTable> none(Make(Curv({}), false, &used));
  EXPECT_EQ(used, 12u);
  EXPECT_TRUE(none->IsIdentity());
  std::unique_ptr<ICCStep1DTable> gamma(Make(Curv({0x0233}), false, &used));
  EXPECT_EQ(used, 14u);
  for (double x = 0; x <= 1; x += 0.05) EXPECT_NEAR(RunOne(*gamma, 0, float(x)), std::pow(x, 563 / 256.0), 2e-5);
  for (uint32_t n : {2048u, 2049u}) {
    std::vector<uint16_t> s(n);
    for (uint32_t j = 0; j < n; ++j) s[j] = uint16_t(std::lround(65535 * std::pow(double(j) / (n - 1), 1.8)));
    std::unique_ptr<ICCStep1DTable> t(Make(Curv(s), false, &used));
    EXPECT_EQ(used, 12 + 2 * n);
    EXPECT_EQ(t->Kind(), n > 2048 ? ICCStepKind::kLarge1DTable : ICCStepKind::kSmall1DTable);
    for (double x = 0.05; x <= 1; x += 0.05) EXPECT_NEAR(RunOne(*t, 0, float(x)), std::pow(x, 1.8), 1e-4) << n;
  }
  std::vector<uint16_t> big(65536, 0);
  for (uint32_t j = 0; j < 65536; ++j) big[j] = uint16_t(j);
  std::unique_ptr<ICCStep1DTable> t(Make(Curv(big), false));
  EXPECT_EQ(t->LastIndex(), 65536);
  big.push_back(65535);
  EXPECT_EQ(Error(Curv(big)), QOR_ERR_BPRO);
  IccBytes truncated = Curv({0, 100, 200});
  PutBE32(truncated, 8, 4);  // claims one entry more than the tag holds
  EXPECT_EQ(Error(truncated), QOR_ERR_BPRO);
  EXPECT_EQ(Error(Curv({0})), QOR_ERR_BPRO) << "a gamma of 0";
}

TEST_F(CurveTags, DeviceLinksFitNoTail) {
  std::vector<uint16_t> s(300, 65535);
  for (uint32_t j = 0; j < 200; ++j) s[j] = uint16_t(j * 300);
  std::unique_ptr<ICCStep1DTable> display(Make(Curv(s), true));
  std::unique_ptr<ICCStep1DTable> link(Make(Curv(s), true, nullptr, "link"));
  EXPECT_LT(display->LimitIndex(), 2048u) << "the flat tail is found";
  EXPECT_EQ(link->LimitIndex(), 2048u) << "a link fits from the last entry";
}

TEST_F(CurveTags, ParaMatchesTheFunctions) {
  static const uint32_t kBytes[5] = {16, 24, 28, 32, 40};
  for (const ParaCase& c : kParaCases) {
    for (bool over : {false, true}) {
      uint32_t used = 0;
      std::unique_ptr<ICCStep1DTable> t(Make(Para(c.type, c.p), over, &used));
      EXPECT_EQ(used, kBytes[c.type]);
      for (double x = 0; x <= 1.0; x += 1.0 / 64) {
        const double want = ParaReference(c.type, c.p, x);
        const double tolerance = over ? 2e-6 : 2e-4;
        EXPECT_NEAR(RunOne(*t, 0, float(x)), over ? want : std::clamp(want, 0.0, 1.0), tolerance)
            << "type " << c.type << " over " << over << " x " << x;
        EXPECT_NEAR(t->Evaluate(x), want, 2e-4) << "table of type " << c.type << " x " << x;
      }
    }
  }
}

TEST_F(CurveTags, ParaVariantsAndErrors) {
  std::unique_ptr<ICCStepSmall1DTable> root(static_cast<ICCStepSmall1DTable*>(Make(Para(0, {0.5}), true)));
  EXPECT_EQ(root->Variant(), 2u);
  std::unique_ptr<ICCStepSmall1DTable> near(static_cast<ICCStepSmall1DTable*>(Make(Para(0, {0.4999}), true)));
  EXPECT_EQ(near->Variant(), 1u);
  EXPECT_EQ(Error(Para(2, {2.0, 0.0, 0.1, 0.0})), QOR_ERR_BPRO);
  EXPECT_EQ(Error(Para(5, {1, 1, 0, 0, 0, 0, 0, 0})), QOR_ERR_BPRO);
  EXPECT_EQ(Error(Para(0, {0.0})), QOR_ERR_BPRO);
  EXPECT_EQ(Error(Para(4, {2.0, 1.0, 0.0})), QOR_ERR_BPRO) << "parameters past the tag";
  EXPECT_EQ(Error(RawTag("sf32", {})), QOR_ERR_BPRO);
  std::unique_ptr<ICCStep1DTable> flat(Make(Para(4, {2.0, 0.0, 0.5, 1.0, 0.1, 0.0, 0.0}), true));
  EXPECT_NEAR(RunOne(*flat, 0, 0.5f), 0.25f, 1e-6) << "a = 0 leaves b alone to the power";
  // The monotonic repair lifts the flat start of a type 1 curve.
  std::unique_ptr<ICCStep1DTable> repaired(Make(Para(1, {2.4, 1.1, -0.1}), false, nullptr, "mntr", true));
  for (uint32_t i = 0; i < 2048; ++i) ASSERT_GT(repaired->GetEntryFixed(i + 1), repaired->GetEntryFixed(i)) << i;
  // sRGB-like type 3 ends at 0 and 1.
  std::unique_ptr<ICCStep1DTable> srgb(Make(Para(3, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045}), false));
  EXPECT_EQ(srgb->GetEntry(0), 0.0);
  EXPECT_NEAR(srgb->GetEntry(2048), 1.0, 1e-4);
  // The mirror value of a type 2 curve with b = -0.1, a = 1, c = 0.05.
  std::unique_ptr<ICCStepSmall1DTable> mirrored(
      MakeParametricCurveStep(e, 0, 2.0, 1.0, -0.1, 0.05, true, false));
  EXPECT_FLOAT_EQ(mirrored->CurveParameters()[7], 0.1f);
  EXPECT_NEAR(RunOne(*mirrored, 0, -0.5f), 0.1 - (0.16 + 0.05), 1e-6);
}

TEST_F(CurveTags, InversionAgreesWithTheFunctions) {
  // Checked where it matters for colours: the curve applied to the inverse's answer gives
  // back the value (flat stretches of a curve have many right answers).
  for (const ParaCase& c : kParaCases) {
    for (bool over : {false, true}) {
      std::unique_ptr<ICCStep1DTable> t(Make(Para(c.type, c.p), over));
      t->Invert();
      for (double x = 0.0; x <= 1.0; x += 1.0 / 64) {
        const double y = ParaReference(c.type, c.p, x);
        if (y < 0.0 || y > 1.0) continue;
        const double viaKernel = RunOne(*t, 0, float(y));
        const double viaTable = t->Evaluate(y);
        EXPECT_NEAR(ParaReference(c.type, c.p, viaKernel), y, over ? 2e-4 : 5e-4)
            << "type " << c.type << " over " << over << " x " << x;
        EXPECT_NEAR(ParaReference(c.type, c.p, std::clamp(viaTable, 0.0, 1.0)), y, 5e-4)
            << "table of the inverse, type " << c.type << " over " << over << " x " << x;
      }
    }
  }
}

TEST_F(CurveTags, InvertingAFlatPowerPartIsDefined) {
  // Type 4 with a = 0: x below d = 0.25, 0.5 above. The inverse keeps the linear part and
  // sends the flat level to where it begins.
  std::unique_ptr<ICCStepSmall1DTable> t(MakeSegmentedParametricCurveStep(e, 0, 1.0, 0.0, 0.5, 1.0, 0.25, 0.0, 0.0, true, false));
  t->Invert();
  for (float y : {-0.5f, 0.0f, 0.1f, 0.2f, 0.3f, 0.5f, 0.9f, 1.5f}) EXPECT_TRUE(std::isfinite(RunOne(*t, 0, y))) << y;
  EXPECT_NEAR(RunOne(*t, 0, 0.1f), 0.1f, 1e-6);
  EXPECT_NEAR(RunOne(*t, 0, 0.6f), 0.25f, 1e-6);
  for (int k = 0; k < 8; ++k) EXPECT_TRUE(std::isfinite(t->CurveParameters()[k])) << k;
  // The same for a directly made type 1/2 formula step with a = 0.
  std::unique_ptr<ICCStepSmall1DTable> p(MakeSmall1DTableStep(e, 0, 3));
  float* k = p->CurveParameters();
  k[0] = 2.0f, k[1] = 0.0f, k[2] = 0.5f, k[3] = 0.0f;
  for (uint32_t i = 0; i <= 2048; ++i) p->SetEntry(i, 0.25);
  p->Invert();
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(std::isfinite(p->CurveParameters()[i])) << i;
  EXPECT_TRUE(std::isfinite(RunOne(*p, 0, 0.5f)));
  // Gammas that are not positive cannot be inverted.
  std::unique_ptr<ICCStepSmall1DTable> g(MakeSmall1DTableStep(e, 0, 1));
  g->CurveParameters()[0] = 0.0f;
  EXPECT_EQ(CodeOf([&] { g->Invert(); }), QOR_ERR_BPRO);
}

TEST_F(CurveTags, RepairedGammaInvertsToARampNearZero) {
  // A gamma 2.2 curve with the monotonic repair rises by the repair's minimum of 16/2^20 per
  // entry until x^2.2 rises faster (entry 114), so its inverse is 32 y up to about 0.00174;
  // without the repair the inverse table follows y^(1/2.2) at its entries.
  const double g = 563.0 / 256.0;
  std::unique_ptr<ICCStep1DTable> repaired(Make(Para(0, {g}), false, nullptr, "mntr", true));
  std::unique_ptr<ICCStep1DTable> plain(Make(Para(0, {g}), false, nullptr, "mntr", false));
  for (int i = 0; i <= 110; ++i) EXPECT_EQ(repaired->GetEntryFixed(i), 16 * i) << i;
  EXPECT_GT(repaired->GetEntryFixed(120), 16 * 120);
  EXPECT_EQ(plain->GetEntryFixed(1), 0);
  repaired->Invert();
  plain->Invert();
  for (float y : {1e-5f, 1e-4f, 4.1e-4f, 1e-3f, 1.4e-3f}) {
    EXPECT_NEAR(RunOne(*repaired, 0, y), 32.0 * y, 1e-6) << y;
  }
  // At the colour (linear 4.1e-4) the ramp gives 0.0131 where y^(1/2.2) is 0.0289.
  EXPECT_NEAR(RunOne(*repaired, 0, 4.1e-4f), 0.0131, 1e-4);
  for (int u = 1; u <= 8; ++u) EXPECT_NEAR(plain->GetEntry(u), std::pow(u / 2048.0, 1 / g), 2e-5) << u;
  for (float y : {0.002f, 0.01f, 0.2f, 0.9f}) EXPECT_NEAR(RunOne(*repaired, 0, y), RunOne(*plain, 0, y), 1e-5) << y;
}
