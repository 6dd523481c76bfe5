// Chain optimisation: pruning, the merge rules, the gray collapse, and the property that an
// optimised chain computes what the literal chain computes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "kernels/interpolation_kernels.h"
#include "qor/fourcc.h"
#include "step_test_engine.h"
#include "transform/engine/matrix_step.h"
#include "transform/engine/step_chain_optimizer.h"
#include "transform/engine/table_1d_makers.h"
#include "transform/engine/table_steps.h"

namespace {

// Owns a chain under construction; Optimize runs on the head.
struct Chain {
  explicit Chain(QORGlobals* e) : engine(e) {}
  ~Chain() { delete head; }
  Chain& Add(ICCEngineStep* s) {
    if (head == nullptr)
      head = s;
    else
      head->Last()->SetNext(s);
    return *this;
  }
  Chain& Matrix(std::initializer_list<double> m, bool unclamped = false) {
    double v[12];
    std::copy(m.begin(), m.end(), v);
    return Add(new (engine) ICCStep3by4Matrix(engine, v, unclamped));
  }
  Chain& Gamma(uint32_t channel, double g) {
    ICCStepSmall1DTable* t = MakeSmall1DTableStep(engine, channel, 0);
    for (uint32_t i = 0; i <= 2048; ++i) t->SetEntry(i, std::pow(i / 2048.0, g));
    return Add(t);
  }
  std::vector<ICCStepKind> Kinds() const {
    std::vector<ICCStepKind> k;
    for (ICCEngineStep* s = head; s != nullptr; s = s->Next()) k.push_back(s->Kind());
    return k;
  }
  size_t Size() const { return Kinds().size(); }
  QORGlobals* engine;
  ICCEngineStep* head = nullptr;
};

constexpr uint32_t kRGB = FourCC("RGB ");
constexpr uint32_t kGRAY = FourCC("GRAY");
using K = ICCStepKind;

}  // namespace

TEST(StepChainOptimizer, EmptyAndIdentityChains) {
  StepEngine e;
  ICCEngineStep* empty = nullptr;
  OptimizeStepChain(empty, kRGB, kRGB, false, false);
  EXPECT_EQ(empty, nullptr);
  Chain c(e);
  c.Matrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}).Gamma(0, 1.0).Add(new (e.engine) ICCStep1toNCopy(e, 1));
  OptimizeStepChain(c.head, kRGB, kRGB, false, false);
  EXPECT_EQ(c.head, nullptr);
}

TEST(StepChainOptimizer, MatricesMerge) {
  StepEngine e;
  Chain c(e);
  c.Matrix({0.5, 0.1, 0, 0, 0, 0.5, 0, 0, 0, 0.2, 0.5, 0}).Matrix({1, 0, 0, 0.1, 0, 0.9, 0, 0, 0, 0, 1, 0});
  const auto before = RunChain(c.head, {0.4f, 0.6f, 0.8f});
  OptimizeStepChain(c.head, kRGB, kRGB, false, false);
  ASSERT_EQ(c.Kinds(), std::vector<K>{K::k3by4Matrix});
  const auto after = RunChain(c.head, {0.4f, 0.6f, 0.8f});
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(after[k], before[k], 1e-6);

  Chain d(e);  // different unclamped flags stay apart
  d.Matrix({0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0.5, 0}).Matrix({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0}, true);
  OptimizeStepChain(d.head, kRGB, kRGB, false, false);
  EXPECT_EQ(d.Size(), 2u);
}

TEST(StepChainOptimizer, TheClampBetweenMergedMatricesIsDropped) {
  StepEngine e;
  // The first matrix drives channel 0 above 1 and the second brings it back. Literally the
  // first clamps (1 * 0.25); merged, the product carries the value through (1.5 * 0.25).
  Chain c(e);
  c.Matrix({3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}).Matrix({0.25, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
  EXPECT_NEAR(RunChain(c.head, {0.5f, 0, 0})[0], 0.25, 1e-6);
  OptimizeStepChain(c.head, kRGB, kRGB, false, false);
  ASSERT_EQ(c.Kinds(), std::vector<K>{K::k3by4Matrix});
  EXPECT_NEAR(RunChain(c.head, {0.5f, 0, 0})[0], 0.375, 1e-6);
  Chain d(e);  // the same below 0
  d.Matrix({1, 0, 0, -0.5, 0, 1, 0, 0, 0, 0, 1, 0}).Matrix({0.5, 0, 0, 0.5, 0, 1, 0, 0, 0, 0, 1, 0});
  EXPECT_NEAR(RunChain(d.head, {0.25f, 0, 0})[0], 0.5, 1e-6);
  OptimizeStepChain(d.head, kRGB, kRGB, false, false);
  EXPECT_EQ(d.Size(), 1u);
  EXPECT_NEAR(RunChain(d.head, {0.25f, 0, 0})[0], 0.375, 1e-6);
}

TEST(StepChainOptimizer, CurveMergesAndFolds) {
  StepEngine e;
  {
    Chain c(e);  // curves on 0, 1, 2 twice: each pair merges
    c.Gamma(0, 2.0).Gamma(1, 1.5).Gamma(2, 0.8).Gamma(0, 0.5).Gamma(1, 1.2).Gamma(2, 1.1);
    OptimizeStepChain(c.head, kRGB, kRGB, false, false);
    EXPECT_EQ(c.Kinds(), (std::vector<K>{K::kSmall1DTable, K::kSmall1DTable, K::kSmall1DTable}));
  }
  {
    Chain c(e);  // a gamma formula followed by a table is not merged
    c.Add(MakeGammaCurveStep(e, 0, 2.2, true, false)).Gamma(0, 0.7);
    OptimizeStepChain(c.head, kRGB, kRGB, true, false);
    EXPECT_EQ(c.Size(), 2u);
  }
  {
    Chain c(e);  // a channel the matrix never reads loses its curve
    c.Gamma(1, 2.0).Matrix({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0});
    OptimizeStepChain(c.head, kRGB, kRGB, false, false);
    EXPECT_EQ(c.Kinds(), std::vector<K>{K::k3by4Matrix});
  }
  {
    Chain c(e);  // a per-channel scale folds into the curve before it
    c.Gamma(0, 2.0).Matrix({0.5, 0, 0, 0.25, 0, 1, 0, 0, 0, 0, 1, 0});
    OptimizeStepChain(c.head, kRGB, kRGB, false, false);
    EXPECT_EQ(c.Kinds(), std::vector<K>{K::kSmall1DTable});
    EXPECT_NEAR(RunChain(c.head, {0.5f, 0.3f, 0.2f})[0], 0.5 * 0.25 + 0.25, 1e-6);
  }
  {
    Chain c(e);  // before a matrix pair the curve waits for the matrices to merge
    c.Gamma(0, 2.0).Matrix({0.5, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}).Matrix({0.5, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
    OptimizeStepChain(c.head, kRGB, kRGB, false, false);
    EXPECT_EQ(c.Kinds(), std::vector<K>{K::kSmall1DTable});
    EXPECT_NEAR(RunChain(c.head, {0.5f, 0, 0})[0], 0.0625, 1e-6);
  }
}

TEST(StepChainOptimizer, FoldKeepsTheCurvesClamp) {
  StepEngine e;
  // A curve whose table runs below 0 (a clipped start extended): the kernel clamps it before
  // the matrix scales, and the folded table must do the same.
  Chain c(e);
  ICCStepSmall1DTable* t = MakeSmall1DTableStep(e, 0, 0);
  for (uint32_t i = 0; i <= 2048; ++i) t->SetEntry(i, -0.2 + 1.2 * i / 2048.0);
  c.Add(t).Matrix({0.5, 0, 0, 0.4, 0, 1, 0, 0, 0, 0, 1, 0});
  const float at = 0.05f;  // table value -0.14, clamped to 0, scaled: 0.4
  const float before = RunChain(c.head, {at, 0, 0})[0];
  OptimizeStepChain(c.head, kRGB, kRGB, false, false);
  EXPECT_EQ(c.Size(), 1u);
  EXPECT_NEAR(before, 0.4f, 1e-6);
  EXPECT_NEAR(RunChain(c.head, {at, 0, 0})[0], before, 1e-6);
}

TEST(StepChainOptimizer, RandomChainsKeepTheirResults) {
  StepEngine e;
  std::mt19937 rng(12345);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int trial = 0; trial < 60; ++trial) {
    Chain literal(e), optimised(e);
    const int steps = 2 + trial % 7;
    for (int s = 0; s < steps; ++s) {
      const int what = int(unit(rng) * 4);
      if (what == 0) {  // curve, sometimes starting below 0 or ending above 1: the table clamps
        const uint32_t ch = uint32_t(unit(rng) * 3);
        const double g = 0.4 + 2 * unit(rng), lo = unit(rng) < 0.3 ? -0.2 : 0.0, hi = unit(rng) < 0.3 ? 1.3 : 1.0;
        for (Chain* c : {&literal, &optimised}) {
          ICCStepSmall1DTable* t = MakeSmall1DTableStep(e, ch, 0);
          for (uint32_t i = 0; i <= 2048; ++i) t->SetEntry(i, lo + (hi - lo) * std::pow(i / 2048.0, g));
          c->Add(t);
        }
      } else {
        // Non-negative rows whose sums (offset included) stay within 1 keep every value
        // between steps inside [0, 1], where no clamp acts and a merge changes nothing.
        double m[12];
        for (double& v : m) v = unit(rng);
        if (what == 1)  // a per-channel scale with offset
          for (int i : {1, 2, 4, 6, 8, 9}) m[i] = 0;
        if (what == 2) m[3] = m[7] = m[11] = 0;
        for (int r = 0; r < 3; ++r) {
          const double sum = m[4 * r] + m[4 * r + 1] + m[4 * r + 2] + m[4 * r + 3];
          if (sum > 1)
            for (int k = 0; k < 4; ++k) m[4 * r + k] /= sum;
        }
        for (Chain* c : {&literal, &optimised}) c->Matrix({m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11]});
      }
    }
    OptimizeStepChain(optimised.head, kRGB, kRGB, false, false);
    for (int p = 0; p < 50; ++p) {
      const std::vector<float> in = {float(unit(rng)), float(unit(rng)), float(unit(rng))};
      const auto a = RunChain(literal.head, in), b = RunChain(optimised.head, in);
      // Float rounding and the quantised matrices; merged curves add the interpolation of
      // one table through another.
      for (int k = 0; k < 3; ++k) ASSERT_NEAR(a[k], b[k], 2e-4) << "trial " << trial << " channel " << k;
    }
  }
}

TEST(StepChainOptimizer, LargeAndSmallTablesMerge) {
  StepEngine e;
  std::vector<uint16_t> s(3000);
  for (uint32_t j = 0; j < 3000; ++j) s[j] = uint16_t(std::lround(65535 * std::pow(j / 2999.0, 2.0)));
  Chain c(e);
  c.Gamma(0, 0.5).Add(MakeLargeTableFromCurve(e, 0, 3000, s.data(), false, true)).Gamma(1, 2.0);
  Chain ref(e);
  ref.Gamma(0, 0.5).Add(MakeLargeTableFromCurve(e, 0, 3000, s.data(), false, true)).Gamma(1, 2.0);
  OptimizeStepChain(c.head, kRGB, kRGB, false, false);
  EXPECT_EQ(c.Kinds(), (std::vector<K>{K::kLarge1DTable, K::kSmall1DTable}));
  for (float x : {0.1f, 0.3f, 0.7f, 0.95f}) {
    const auto a = RunChain(ref.head, {x, x, x}), b = RunChain(c.head, {x, x, x});
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], 1e-4) << x;
  }
  Chain d(e);  // large, then small on the same channel: the small one is folded in
  d.Add(MakeLargeTableFromCurve(e, 2, 3000, s.data(), false, true)).Gamma(0, 2.0).Gamma(2, 0.5);
  OptimizeStepChain(d.head, kRGB, kRGB, false, false);
  EXPECT_EQ(d.Kinds(), (std::vector<K>{K::kLarge1DTable, K::kSmall1DTable}));
  EXPECT_NEAR(RunChain(d.head, {0, 0, 0.6f})[2], 0.6, 1e-3);
}

TEST(StepChainOptimizer, GrayChainsCollapse) {
  StepEngine e;
  {
    Chain c(e);  // gray to RGB with equal outputs: one table and a copy
    c.Gamma(0, 2.2).Add(new (e.engine) ICCStep1toNCopy(e, 3)).Matrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0.0000001});
    OptimizeStepChain(c.head, kGRAY, kRGB, false, false);
    EXPECT_EQ(c.Kinds(), (std::vector<K>{K::kSmall1DTable, K::k1toNCopy}));
    const auto out = RunChain(c.head, {0.5f, 0, 0});
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], std::pow(0.5, 2.2), 1e-4);
  }
  {
    Chain c(e);  // differing outputs: a copy first, then one table per channel
    c.Gamma(0, 2.2).Add(new (e.engine) ICCStep1toNCopy(e, 3)).Matrix({1, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0.25, 0});
    OptimizeStepChain(c.head, kGRAY, kRGB, false, false);
    EXPECT_EQ(c.Kinds(), (std::vector<K>{K::k1toNCopy, K::kSmall1DTable, K::kSmall1DTable, K::kSmall1DTable}));
    const auto out = RunChain(c.head, {0.5f, 0, 0});
    EXPECT_NEAR(out[1], 0.5 * std::pow(0.5, 2.2), 1e-4);
    EXPECT_NEAR(out[2], 0.25 * std::pow(0.5, 2.2), 1e-4);
  }
  {
    Chain c(e);  // gray to gray: one table
    c.Gamma(0, 2.2).Gamma(0, 0.8).Add(new (e.engine) ICCStep1toNCopy(e, 3));
    OptimizeStepChain(c.head, kGRAY, kGRAY, false, false);
    EXPECT_EQ(c.Kinds(), std::vector<K>{K::kSmall1DTable});
  }
  {
    Chain c(e);  // with the over-range flag nothing is sampled
    c.Gamma(0, 2.2).Add(new (e.engine) ICCStep1toNCopy(e, 3));
    OptimizeStepChain(c.head, kGRAY, kRGB, true, false);
    EXPECT_EQ(c.Size(), 2u);
  }
  Chain c(e);
  c.Gamma(0, 2.0);
  EXPECT_EQ(CodeOf([&] { CollapseGrayChain(c.head, FourCC("HSV ")); }), QOR_ERR_BPRO);
  EXPECT_EQ(c.Size(), 1u) << "the old chain stays";
}

TEST(EngineSteps, DeletingTheHeadDeletesTheChain) {
  StepEngine e;
  const uint64_t live = e.host.allocator.liveBlocks;
  {
    Chain c(e);
    for (int i = 0; i < 1000; ++i) c.Gamma(i % 3, 1.5);
    EXPECT_GT(e.host.allocator.liveBlocks, live + 1000);
  }
  EXPECT_EQ(e.host.allocator.liveBlocks, live);
}

TEST(EngineSteps, MultiDimensionalTables) {
  StepEngine e;
  auto make = [&](uint32_t outputs, bool isFloat) {
    auto* t = new (e.engine) ICCStepMDTable(e, isFloat);
    CLUTParameterBlock& b = t->Parameters();
    b.inputSpace = FourCC("RGB ");
    b.inputs = 3;
    b.outputs = outputs;
    b.gridPoints[0] = b.gridPoints[1] = b.gridPoints[2] = 2;
    t->AllocateTable();
    for (uint32_t node = 0; node < 8; ++node)
      for (uint32_t k = 0; k < outputs; ++k)
        if (!isFloat) t->Entries16()[node * outputs + k] = ((node >> (2 - k % 3)) & 1) ? 65535 : 0;
    return std::unique_ptr<ICCStepMDTable>(t);
  };
  auto id = make(3, false);
  EXPECT_TRUE(id->IsIdentity());
  EXPECT_EQ(id->TableByteSize(), 8u * 3 * 2 + 32);
  const auto out = RunChain(id.get(), {0.2f, 0.5f, 0.9f});
  EXPECT_NEAR(out[0], 0.2, 1e-6);
  EXPECT_NEAR(out[2], 0.9, 1e-6);
  EXPECT_FALSE(make(4, false)->IsIdentity()) << "four outputs";
  EXPECT_FALSE(make(3, true)->IsIdentity()) << "float tables never";
  id->FreeTable();
  EXPECT_EQ(id->TableData(), nullptr);
  id->AllocateTable();
  EXPECT_EQ(id->Parameters().entries16, id->Entries16());
  // The completed block carries its kernel: chunks do not choose again.
  EXPECT_NE(id->Parameters().kernel, nullptr);
  EXPECT_EQ(id->Parameters().kernel, ChooseCLUTKernel(id->Parameters()));
  EXPECT_EQ(make(3, true)->Parameters().kernel, &InterpolateNFloat);

  std::unique_ptr<ICCStepMDTable> huge(new (e.engine) ICCStepMDTable(e, false));
  huge->Parameters().inputs = 8;
  for (int i = 0; i < 8; ++i) huge->Parameters().gridPoints[i] = 256;
  huge->Parameters().outputs = 3;
  EXPECT_EQ(CodeOf([&] { huge->TableByteSize(); }), QOR_ERR_BPRO);
  EXPECT_EQ(CodeOf([&] { MDTableGridCount(*huge); }), QOR_ERR_BPRO);
  huge->Parameters().inputs = 0;
  EXPECT_EQ(MDTableGridCount(*huge), 1u);
}

TEST(EngineSteps, GeneralMatricesAndSegmentedCurves) {
  StepEngine e;
  const float data[] = {1, 2, 0.5f, -1, 0.25f, 0.125f};  // 2 outputs of 2 inputs, offsets
  std::unique_ptr<ICCStepQxPMatrix> q(new (e.engine) ICCStepQxPMatrix(e));
  q->SetMatrix({e.engine, 2, 2, data});
  const auto out = RunChain(q.get(), {0.5f, 0.25f, 0.75f});
  EXPECT_FLOAT_EQ(out[0], 0.5f + 0.5f + 0.25f);
  EXPECT_FLOAT_EQ(out[1], 0.25f - 0.25f + 0.125f);
  EXPECT_FLOAT_EQ(out[2], 0.75f);
  EXPECT_EQ(CodeOf([&] { q->SetMatrix({e.engine, 5, 2, data}); }), QOR_ERR_UPRO);

  EXPECT_EQ(CodeOf([&] { delete new (e.engine) ICCStepMPECurve(e, 0, 0, nullptr); }), QOR_ERR_BPRO);
  const float breaks[2] = {0.2f, 0.8f};
  std::unique_ptr<ICCStepMPECurve> curve(new (e.engine) ICCStepMPECurve(e, 1, 3, breaks));
  const float line[4] = {1, 1, 0, 0};     // y = x
  const float offset[4] = {1, 1, 0, 1};   // y = x + 1
  curve->AddSegment(new (e.engine) ICCMPECurveSegment(e, 0, 4, line));
  auto* sampled = new (e.engine) ICCMPECurveSegment(e, 3);
  sampled->Samples()[0] = 0.2f, sampled->Samples()[1] = 0.5f, sampled->Samples()[2] = 0.8f;
  curve->AddSegment(sampled);
  curve->AddSegment(new (e.engine) ICCMPECurveSegment(e, 0, 4, offset));
  EXPECT_EQ(CodeOf([&] { curve->AddSegment(new (e.engine) ICCMPECurveSegment(e, 0, 4, line)); }), QOR_ERR_BPRO);
  EXPECT_FLOAT_EQ(RunOne(*curve, 1, 0.1f), 0.1f);
  EXPECT_FLOAT_EQ(RunOne(*curve, 1, 0.5f), 0.5f);
  EXPECT_FLOAT_EQ(RunOne(*curve, 1, 0.9f), 1.9f);
  EXPECT_FALSE(curve->IsIdentity());
}
