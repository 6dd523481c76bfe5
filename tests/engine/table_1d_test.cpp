// Per-channel curve tables: entry access and guards, makers from curve samples, inversion,
// repairs and the power-law continuation, checked through the kernels where they evaluate.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "icc_builder.h"
#include "profile/memory_profile.h"
#include "step_test_engine.h"
#include "transform/engine/curve_tags.h"
#include "transform/engine/output_buffer.h"
#include "transform/engine/table_1d_makers.h"
#include "transform/engine/table_1d_step.h"

namespace {

using TablePtr = std::unique_ptr<ICCStep1DTable>;

std::vector<uint16_t> Ramp(uint32_t count, double gamma = 1.0) {
  std::vector<uint16_t> s(count);
  for (uint32_t j = 0; j < count; ++j) s[j] = uint16_t(std::lround(65535 * std::pow(double(j) / (count - 1), gamma)));
  return s;
}

}  // namespace

TEST(Table1D, EntriesClampAndKeepGuards) {
  StepEngine e;
  std::unique_ptr<ICCStepSmall1DTable> t(MakeSmall1DTableStep(e, 1, 0));
  ResetToIdentity(*t);
  t->SetEntry(0, -5.0);
  t->SetEntry(2048, 3.0);
  EXPECT_EQ(t->GetEntry(0), -1.0);
  EXPECT_EQ(t->GetEntry(2048), 2.0);
  EXPECT_EQ(t->Elements()[0], -1.0f) << "leading guard";
  EXPECT_EQ(t->Elements()[2050], 2.0f) << "trailing guard";
  t->SetEntryFixed(5, 2 << 20);
  EXPECT_EQ(t->GetEntry(5), 1.015625);
  t->SetEntry(6, 0.5);
  EXPECT_EQ(t->GetEntryFixed(6), 524288);
  EXPECT_EQ(CodeOf([&] { t->SetEntry(2049, 0); }), QOR_ERR_PARM);
  EXPECT_EQ(t->Record().kind, kStepCurve);
  EXPECT_EQ(t->Record().smallTable.channel, 1u);
  EXPECT_EQ(t->Record().smallTable.table, t->Elements() + 1);
}

TEST(Table1D, KernelReadsTheTrailingGuardAtTheTop) {
  StepEngine e;
  std::unique_ptr<ICCStepSmall1DTable> t(MakeSmall1DTableStep(e, 0, 0));
  ResetToIdentity(*t);
  t->SetEntry(2048, 0.75);
  EXPECT_EQ(RunOne(*t, 0, 1.0f), 0.75f);
  EXPECT_DOUBLE_EQ(t->Evaluate(1.5), 0.75 + (0.75 - 2047 / 2048.0) * 1024);
}

TEST(Table1D, CurveSamplesBecomeSmallOrLargeTables) {
  StepEngine e;
  const auto two = Ramp(2);
  TablePtr identity(MakeSmallTableFromCurve(e, 0, 2, two.data(), false, true));
  EXPECT_TRUE(identity->IsIdentity());
  EXPECT_DOUBLE_EQ(identity->Evaluate(1.5), 1.5) << "end segments extrapolate";

  for (uint32_t count : {2048u, 2049u, 4096u}) {
    const auto s = Ramp(count, 2.2);
    TablePtr t(count > 2048 ? MakeLargeTableFromCurve(e, 2, count, s.data(), false, true)
                            : MakeSmallTableFromCurve(e, 2, count, s.data(), false, true));
    EXPECT_EQ(t->Kind(), count > 2048 ? ICCStepKind::kLarge1DTable : ICCStepKind::kSmall1DTable);
    EXPECT_EQ(t->LastIndex(), count > 2048 ? int32_t(count) : 2048);
    for (double x = 0; x <= 1.0; x += 1.0 / 97) {
      // Samples that round to 0 form a clipped run whose table entries continue the slope.
      if (x > 0.05) {
        EXPECT_NEAR(t->Evaluate(x), std::pow(x, 2.2), 2e-4) << count << " x " << x;
      }
      EXPECT_NEAR(RunOne(*t, 2, float(x)), std::pow(x, 2.2), 2e-4) << count << " x " << x;
    }
  }
  TablePtr zero(MakeSmallTableFromCurve(e, 0, 0, nullptr, false, true));
  EXPECT_TRUE(zero->IsIdentity());
  const uint16_t gamma[1] = {0x0233};
  TablePtr g(MakeSmallTableFromCurve(e, 0, 1, gamma, false, true));
  EXPECT_NEAR(g->Evaluate(0.5), std::pow(0.5, 563 / 256.0), 1e-6);
  // One sample handed to the large maker is read as the small maker reads it.
  TablePtr g2(MakeLargeTableFromCurve(e, 0, 1, gamma, false, true));
  EXPECT_EQ(g2->Kind(), ICCStepKind::kSmall1DTable);
}

TEST(Table1D, ClippedEndsContinueTheSlope) {
  StepEngine e;
  std::vector<uint16_t> s(256);
  for (uint32_t j = 0; j < 256; ++j) s[j] = j < 100 ? 0 : uint16_t(std::min<uint32_t>(65535, (j - 99) * 600));
  TablePtr t(MakeSmallTableFromCurve(e, 0, 256, s.data(), false, true));
  EXPECT_LT(t->GetEntry(0), 0.0) << "slope of the first rising segment extended";
  EXPECT_LT(t->GetEntry(400), 0.0);
  EXPECT_EQ(RunOne(*t, 0, 0.0f), 0.0f) << "the kernel still clamps";
  TablePtr over(MakeSmallTableFromCurve(e, 0, 256, s.data(), true, true));
  EXPECT_EQ(over->GetEntry(0), 0.0) << "over range keeps the flat run";
  EXPECT_EQ(over->Variant(), 5u);
}

TEST(Table1D, PowerContinuationExtendsTheCurve) {
  StepEngine e;
  // On an exact gamma 2 table the fit recovers y = x^2 past 1.
  std::unique_ptr<ICCStepSmall1DTable> exact(MakeSmall1DTableStep(e, 0, 5));
  for (uint32_t i = 0; i <= 2048; ++i) exact->SetEntry(i, std::pow(i / 2048.0, 2.0));
  FitPowerContinuation(*exact, false);
  EXPECT_EQ(exact->LimitIndex(), 2048u);
  EXPECT_NEAR(exact->PowerContinuation()[0], 2.0, 0.01);
  EXPECT_NEAR(RunOne(*exact, 0, 1.2f), 1.44, 0.01);
  EXPECT_NEAR(RunOne(*exact, 0, -0.5f), -0.25, 1e-3) << "negative inputs mirror around entry 0";
  // From u16 samples the fit is coarse, but the continuation joins the table at its limit.
  for (uint32_t count : {1024u, 5000u}) {
    const auto s = Ramp(count, 2.0);
    TablePtr t(count > 2048 ? MakeLargeTableFromCurve(e, 0, count, s.data(), true, true)
                            : MakeSmallTableFromCurve(e, 0, count, s.data(), true, true));
    EXPECT_EQ(t->Record().kind, count > 2048 ? kStepTablePower : kStepCurvePower);
    EXPECT_NEAR(RunOne(*t, 0, 1.0001f), RunOne(*t, 0, 1.0f), 1e-3) << count;
    EXPECT_GT(RunOne(*t, 0, 1.3f), RunOne(*t, 0, 1.1f)) << count;
  }
}

// The continuation takes the median of 21 slopes in each window: one entry out of line in
// either window leaves a straight table's continuation straight (g 1, a 1, c 0).
TEST(Table1D, ContinuationUsesTheMedianSlope) {
  StepEngine e;
  // 2027 sits in the top window (its slopes 20 and 21 from the top); 2017 only in the one
  // shifted down by 10.
  for (uint32_t odd : {2027u, 2017u}) {
    std::unique_ptr<ICCStepSmall1DTable> t(MakeSmall1DTableStep(e, 0, 5));
    for (uint32_t i = 0; i <= 2048; ++i) t->SetEntry(i, i / 2048.0 + (i == odd ? 1e-4 : 0.0));
    FitPowerContinuation(*t, false);
    const float* p = t->PowerContinuation();
    EXPECT_EQ(p[0], 1.0f) << odd;
    EXPECT_EQ(p[1], 1.0f) << odd;
    EXPECT_EQ(p[3], 0.0f) << odd;
  }
}

TEST(Table1D, ContinuationFitStaysInsideShortLargeTables) {
  StepEngine e;
  // A large table whose flat tail starts early and whose window shift (n / 200) reaches far
  // below entry 0: the fit must read only entries of the table (ASan checks).
  std::vector<uint16_t> s(65536, 65535);
  for (uint32_t j = 0; j < 40; ++j) s[j] = uint16_t(j * 1600);
  TablePtr t(MakeLargeTableFromCurve(e, 0, 65536, s.data(), true, true));
  EXPECT_EQ(t->LimitIndex(), 41u);
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(std::isfinite(static_cast<ICCStep1DTable*>(t.get())->PowerContinuation()[k]));
  // Fewer than 200 entries: the window is kept at one entry instead of dividing by zero.
  std::unique_ptr<ICCStepLarge1DTable> tiny(new (e.engine) ICCStepLarge1DTable(e, 0, 100, 5));
  for (uint32_t i = 0; i <= 100; ++i) tiny->SetEntry(i, i / 100.0);
  FitPowerContinuationLarge(*tiny, false);
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(std::isfinite(tiny->PowerContinuation()[k]));
}

TEST(Table1D, InversionAgreesWithReference) {
  StepEngine e;
  for (bool overRange : {false, true}) {
    std::unique_ptr<ICCStepSmall1DTable> t(MakeGammaCurveStep(e, 0, 2.2, overRange, false));
    t->Invert();
    if (overRange) {
      EXPECT_FLOAT_EQ(t->CurveParameters()[0], float(1 / 2.2));
    }
    for (double y = 0.01; y <= 1.0; y += 0.01) {
      EXPECT_NEAR(t->Evaluate(y), std::pow(y, 1 / 2.2), 2e-3) << y;
      EXPECT_NEAR(RunOne(*t, 0, float(y)), std::pow(y, 1 / 2.2), 2e-3) << y;
    }
  }
  // Decreasing: the same as reversing, inverting and complementing.
  const auto s = Ramp(300, 1.8);
  std::vector<uint16_t> down(s.rbegin(), s.rend());
  TablePtr a(MakeSmallTableFromCurve(e, 0, 300, down.data(), false, true));
  TablePtr b(MakeSmallTableFromCurve(e, 0, 300, down.data(), false, true));
  a->Invert();
  b->Reverse();
  b->Invert();
  b->Complement();
  EXPECT_TRUE(a->Equals(b.get()));
  for (double y = 0.05; y < 1.0; y += 0.05) EXPECT_NEAR(a->Evaluate(y), 1 - std::pow(y, 1 / 1.8), 2e-3) << y;
  // Square root becomes a gamma of 2.
  std::unique_ptr<ICCStepSmall1DTable> root(MakeGammaCurveStep(e, 0, 0.5, true, false));
  EXPECT_EQ(root->Variant(), 2u);
  root->Invert();
  EXPECT_EQ(root->Variant(), 1u);
  EXPECT_EQ(root->Record().kind, kStepGamma);
  EXPECT_NEAR(RunOne(*root, 0, 0.5f), 0.25f, 1e-4);
}

// Inversion reads the running maximum of the entries: a dip below an earlier entry is held
// flat, so targets inside it land on the cell that rises out of it.
TEST(Table1D, InversionReadsTheRunningMaximum) {
  StepEngine e;
  std::unique_ptr<ICCStepSmall1DTable> t(MakeSmall1DTableStep(e, 0, 0));
  for (uint32_t i = 0; i <= 2048; ++i) t->SetEntry(i, i >= 1000 && i < 1100 ? 0.3 : i / 2048.0);
  t->Invert();
  // Held at 999/2048 up to entry 1099, then 1100/2048: the cell from 1099 rises by 101/2048.
  for (uint32_t u : {1000u, 1004u, 1050u, 1099u})
    EXPECT_NEAR(t->GetEntry(u), (1099 + (u - 999) / 101.0) / 2048, 1e-6) << u;
  EXPECT_NEAR(t->GetEntry(500), 500 / 2048.0, 1e-6);
}

TEST(Table1D, ScaledTablesAndTheirInverse) {
  StepEngine e;
  std::unique_ptr<ICCStepSmall1DTable> t(MakeScaledSmallTable(e, 0, 0.5000076295109483, true));
  EXPECT_EQ(t->Variant(), 5u);
  EXPECT_NEAR(RunOne(*t, 0, 1.9f), 1.9 * 0.5000076295109483, 1e-6) << "unclamped above the table";
  std::unique_ptr<ICCStepSmall1DTable> u(MakeScaledSmallTable(e, 0, 1.999969482421875, true));
  EXPECT_NEAR(RunOne(*u, 0, 0.9f), 0.9 * 1.999969482421875, 1e-5);
  u->Invert();
  EXPECT_NEAR(RunOne(*u, 0, 0.9f * 1.999969482421875f), 0.9, 1e-4);
  std::unique_ptr<ICCStepSmall1DTable> plain(MakeScaledSmallTable(e, 0, 0.5, false));
  EXPECT_EQ(plain->Variant(), 0u);
  EXPECT_EQ(RunOne(*plain, 0, 1.0f), 0.5f);
}

TEST(Table1D, StrictlyIncreasingRepair) {
  StepEngine e;
  std::unique_ptr<ICCStepSmall1DTable> t(MakeSmall1DTableStep(e, 0, 0));
  for (uint32_t i = 0; i <= 2048; ++i) t->SetEntry(i, i < 1000 ? i / 2048.0 : (i < 1100 ? 1000 / 2048.0 : i / 2048.0));
  MakeStrictlyIncreasing(*t, true);
  for (uint32_t i = 1000; i < 1099; ++i) EXPECT_EQ(t->GetEntryFixed(i + 1) - t->GetEntryFixed(i), 16) << i;
  for (uint32_t i = 0; i < 2048; ++i) ASSERT_GT(t->GetEntryFixed(i + 1), t->GetEntryFixed(i)) << i;
  EXPECT_EQ(t->GetEntryFixed(2048), 1048576);
  // Over-range curves are left alone.
  std::unique_ptr<ICCStepSmall1DTable> over(MakeSmall1DTableStep(e, 0, 0));
  for (uint32_t i = 0; i <= 2048; ++i) over->SetEntry(i, -0.1 + 1.2 * i / 2048.0);
  over->SetEntry(5, over->GetEntry(4));
  MakeStrictlyIncreasing(*over, false);
  EXPECT_EQ(over->GetEntry(5), over->GetEntry(4));
}

TEST(Table1D, SmoothingAveragesInsideTheRange) {
  StepEngine e;
  std::unique_ptr<ICCStepSmall1DTable> t(MakeSmall1DTableStep(e, 0, 0));
  for (uint32_t i = 0; i <= 2048; ++i) t->SetEntry(i, i / 2048.0 + ((i % 2) ? 0.01 : -0.01));
  SmoothSmallTable(*t, 8, 3);
  for (uint32_t i = 100; i < 1900; ++i) EXPECT_NEAR(t->GetEntry(i), i / 2048.0, 2e-3) << i;
  std::unique_ptr<ICCStepSmall1DTable> id(MakeSmall1DTableStep(e, 0, 0));
  ResetToIdentity(*id);
  SmoothSmallTable(*id, 8, 3);
  EXPECT_TRUE(id->IsIdentity());
}

// The moving average adds r to the window's sum before dividing by 2r + 1: a window holding
// 9 odd units of 17 rounds up, one holding 8 rounds down.
TEST(Table1D, SmoothingRoundsTheAverage) {
  StepEngine e;
  std::unique_ptr<ICCStepSmall1DTable> t(MakeSmall1DTableStep(e, 0, 0));
  for (uint32_t i = 0; i <= 2048; ++i) t->SetEntryFixed(i, int32_t(512 * i + i % 2));
  SmoothSmallTable(*t, 8, 1);
  EXPECT_EQ(t->GetEntryFixed(1001), 512 * 1001 + 1);
  EXPECT_EQ(t->GetEntryFixed(1000), 512 * 1000);
}

TEST(Table1D, IdentityByVariant) {
  StepEngine e;
  std::unique_ptr<ICCStepSmall1DTable> t(MakeSmall1DTableStep(e, 0, 4));
  ResetToIdentity(*t);
  float* k = t->CurveParameters();
  k[0] = 1, k[1] = 1, k[2] = 0, k[3] = 1, k[4] = 0.3f, k[5] = 0, k[6] = 0;
  EXPECT_TRUE(t->IsIdentity()) << "d is not looked at";
  k[6] = 0.1f;
  EXPECT_FALSE(t->IsIdentity());
  t->SetVariant(3);
  EXPECT_FALSE(t->IsIdentity());
}

TEST(OutputBuffer, CountsWithoutMemoryAndRefusesOverflow) {
  QOROutputBuffer measure(nullptr, 0);
  for (int i = 0; i < 1000; ++i) measure.Append("0.12345 ");
  EXPECT_EQ(measure.length, 8000u);
  char bytes[8];
  QOROutputBuffer out(bytes, sizeof bytes);
  out.Append("abcd");
  EXPECT_EQ(CodeOf([&] { out.Append("efghi"); }), QOR_ERR_STRO);
  EXPECT_EQ(std::string(bytes, 4), "abcd");
}

TEST(Table1D, ReverseAndComplementAgreeWithReference) {
  StepEngine e;
  const auto s = Ramp(4000, 1.7);
  for (bool large : {false, true}) {
    TablePtr t(large ? MakeLargeTableFromCurve(e, 0, 4000, s.data(), false, true)
                     : MakeSmallTableFromCurve(e, 0, 2000, Ramp(2000, 1.7).data(), false, true));
    t->Reverse();
    EXPECT_TRUE(t->IsDecreasing());
    EXPECT_EQ(t->Elements()[0], t->Elements()[1]) << "guards travel with their entries";
    EXPECT_EQ(t->Elements()[t->EndIndex() + 2], t->Elements()[t->EndIndex() + 1]);
    for (double x = 0.05; x <= 0.95; x += 0.05) {
      EXPECT_NEAR(t->Evaluate(x), std::pow(1 - x, 1.7), 1e-4) << large << " " << x;
      EXPECT_NEAR(RunOne(*t, 0, float(x)), std::pow(1 - x, 1.7), 1e-4) << large << " " << x;
    }
    t->Complement();
    for (double x = 0.05; x <= 0.95; x += 0.05) EXPECT_NEAR(t->Evaluate(x), 1 - std::pow(1 - x, 1.7), 1e-4);
  }
}

TEST(Table1D, ReadCurveTagStepReadsTheWindow) {
  StepEngine e;
  IccBytes curve;
  for (uint32_t j = 0; j < 3000; ++j) {
    const uint16_t v = uint16_t(std::lround(65535.0 * j / 2999));
    curve.push_back(uint8_t(v >> 8));
    curve.push_back(uint8_t(v));
  }
  const IccBytes bytes = IccBuilder().Tag("rTRC", RawTag("curv", curve)).Build();
  QORProfile* p = MakeMemoryProfile(e.engine, bytes.data(), uint32_t(bytes.size()), 1);
  const uint32_t offset = p->TagOffset(Sig("rTRC")) + 8, size = p->TagSize(Sig("rTRC")) - 8;
  TablePtr large(ReadCurveTagStep(p, offset, size, 1, 3000, false));
  EXPECT_EQ(large->LastIndex(), 3000);
  EXPECT_EQ(large->Channel(), 1u);
  EXPECT_NEAR(large->Evaluate(0.3), 0.3, 1e-4);
  TablePtr small(ReadCurveTagStep(p, offset, size, 0, 2000, false));
  EXPECT_EQ(small->LastIndex(), 2048);
  EXPECT_EQ(CodeOf([&] { delete ReadCurveTagStep(p, offset, size, 0, 3001, false); }), QOR_ERR_BPRO);
  EXPECT_EQ(CodeOf([&] { delete ReadCurveTagStep(p, offset, size, 0, 65537, false); }), QOR_ERR_BPRO);
  p->UnReference();
}
