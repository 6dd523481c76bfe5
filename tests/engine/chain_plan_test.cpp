// The fixed-slot view of a step chain: sorting, evaluation, the collapses, making curves
// increasing without changing the function, and baking steps into a table.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "icc/signatures.h"
#include "raised_code.h"
#include "step_test_engine.h"
#include "transform/engine/chain_plan.h"
#include "transform/engine/matrix_step.h"
#include "transform/engine/pcs_adaptors.h"
#include "transform/engine/table_1d_makers.h"
#include "transform/engine/table_1d_step.h"
#include "transform/engine/table_steps.h"

namespace {

// XYZ of the white in units of 1/65536: 0.9642, 1.0, 0.8249.
constexpr int32_t kD50[3] = {63190, 65536, 54061};
// 65535/32768, the XYZ value that a full-scale 1.0 stands for in the 16-bit ICC encoding.
constexpr double kScale = 1.999969482421875;

// Samples f at 2049 points, so entry 2048 is f(1) and a lookup at x falls on entry 2048 x.
ICCStepSmall1DTable* Curve(QORGlobals* engine, uint32_t channel, double (*f)(double)) {
  ICCStepSmall1DTable* t = MakeSmall1DTableStep(engine, channel, 0);
  for (uint32_t i = 0; i <= 2048; ++i) t->SetEntry(i, f(i / 2048.0));
  return t;
}

// The coefficients are three rows of four, the last of each row being the offset.
ICCStep3by4Matrix* Matrix(QORGlobals* engine, const double m[12]) {
  return new (engine) ICCStep3by4Matrix(engine, m, false);
}

// A u16 table of n points per input over a function of the node's coordinates.
template <class F>
ICCStepMDTable* Table(QORGlobals* engine, uint32_t inputs, uint32_t outputs, uint32_t n, F f) {
  auto* t = new (engine) ICCStepMDTable(engine, false);
  // The table is sized from these parameters, so they have to be set before AllocateTable.
  CLUTParameterBlock& b = t->Parameters();
  b.inputSpace = kSpaceRGB;
  b.outputSpace = kSpaceRGB;
  b.inputs = inputs;
  b.outputs = outputs;
  for (uint32_t i = 0; i < inputs; ++i) b.gridPoints[i] = n;
  t->AllocateTable();
  uint16_t* e = t->Entries16();
  const uint32_t nodes = MDTableGridCount(*t);
  for (uint32_t node = 0; node < nodes; ++node) {
    double x[16];
    uint32_t k = node;
    // With 3 inputs and n = 3, node 5 has the digits 0, 1, 2 and so the coordinates 0, 0.5, 1.
    for (int i = int(inputs) - 1; i >= 0; --i) {  // last input fastest
      x[i] = double(k % n) / (n - 1);
      k /= n;
    }
    for (uint32_t o = 0; o < outputs; ++o)
      e[node * outputs + o] = uint16_t(std::lround(std::clamp(f(x, o), 0.0, 1.0) * 65535.0));
  }
  return t;
}

// Links the steps in the order given. A plan gets only the raw head and points at the steps
// themselves, so the returned pointer has to outlive the plan.
StepChainPtr Chain(std::initializer_list<ICCEngineStep*> steps) {
  StepChainPtr head;
  for (ICCEngineStep* s : steps) AppendSteps(head, s);
  return head;
}

double Gamma22(double x) { return std::pow(x, 2.2); }
// Runs from 1 down to 0.2, strictly falling and inside 0..1, so no clamping hides a wrong flip.
double Falling(double x) { return 1.0 - 0.8 * x; }

const double kSomeMatrix[12] = {0.4, 0.35, 0.18, 0.01, 0.21, 0.7, 0.07, 0.0, 0.02, 0.1, 0.7, 0.02};

}  // namespace

// Curves in front of the first matrix belong in S1 and those behind it in S2. The pointer
// comparisons also show that the plan refers to the chain's own steps and not to copies.
TEST(ICCChainPlan, SortsMatrixTRCAndItsInverse) {
  StepEngine engine;
  ICCStepSmall1DTable *r = Curve(engine, 0, Gamma22), *g = Curve(engine, 1, Gamma22), *b = Curve(engine, 2, Gamma22);
  ICCStep3by4Matrix* m = Matrix(engine, kSomeMatrix);
  StepChainPtr forward = Chain({r, g, b, m});
  ICCChainPlan plan(engine, kSpaceRGB, kSpaceXYZ, kD50, forward.get());
  EXPECT_EQ(plan.S1()[0], r);
  EXPECT_EQ(plan.S1()[2], b);
  EXPECT_EQ(plan.M1(), m);
  EXPECT_EQ(plan.S2()[0], nullptr);

  ICCStep3by4Matrix* mi = Matrix(engine, kSomeMatrix);
  ICCStepSmall1DTable* c0 = Curve(engine, 0, Gamma22);
  // This chain starts with its matrix, so S1 stays empty and the curve lands in S2.
  StepChainPtr inverse = Chain({mi, c0});
  ICCChainPlan back(engine, kSpaceXYZ, kSpaceRGB, kD50, inverse.get());
  EXPECT_EQ(back.M1(), mi);
  EXPECT_EQ(back.S2()[0], c0);
  EXPECT_EQ(back.S1()[0], nullptr);
}

// The slots run S1, M1, S2, table, S3, M2, S4, M3, with one curve per channel in a set. A step
// that finds its slot taken, or that comes after the last slot able to hold it, makes the
// constructor raise QOR_ERR_GEN.
TEST(ICCChainPlan, RefusesChainsThatDoNotFit) {
  StepEngine engine;
  struct Case {
    const char* what;
    std::function<StepChainPtr()> chain;
  } cases[] = {
      {"four matrices",
       [&] {
         return Chain({Matrix(engine, kSomeMatrix), Matrix(engine, kSomeMatrix), Matrix(engine, kSomeMatrix),
                       Matrix(engine, kSomeMatrix)});
       }},
      {"two curves for channel 1 before the first matrix",
       [&] { return Chain({Curve(engine, 1, Gamma22), Curve(engine, 1, Gamma22), Matrix(engine, kSomeMatrix)}); }},
      {"two tables",
       [&] {
         auto f = [](const double* x, uint32_t o) { return x[o]; };
         return Chain({Table(engine, 3, 3, 3, f), Table(engine, 3, 3, 3, f)});
       }},
      {"a table behind matrix 2",
       [&] {
         auto f = [](const double* x, uint32_t o) { return x[o]; };
         // The first two matrices fill M1 and M2. The table slot lies between them, so a table
         // arriving now is too late.
         return Chain({Matrix(engine, kSomeMatrix), Curve(engine, 0, Gamma22), Matrix(engine, kSomeMatrix),
                       Table(engine, 3, 3, 3, f)});
       }},
      {"a curve behind matrix 3",
       [&] {
         return Chain({Matrix(engine, kSomeMatrix), Matrix(engine, kSomeMatrix), Matrix(engine, kSomeMatrix),
                       Curve(engine, 0, Gamma22)});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StepChainPtr chain = c.chain();
    EXPECT_EQ(CodeOf([&] { ICCChainPlan plan(engine, kSpaceRGB, kSpaceXYZ, kD50, chain.get()); }), QOR_ERR_GEN);
  }
}

// With no steps the input goes through unchanged, and only the scale from encoded to real XYZ is
// left: 0.25 becomes just under 0.5.
TEST(ICCChainPlan, EvaluateOfAnEmptyPlanScalesToPCS) {
  StepEngine engine;
  ICCChainPlan plan(engine, kSpaceXYZ, kSpaceXYZ, kD50, nullptr);
  double out[3];
  plan.Evaluate(out, 0.25, 0.5, 0.125);
  EXPECT_DOUBLE_EQ(out[0], 0.25 * kScale);
  EXPECT_DOUBLE_EQ(out[1], 0.5 * kScale);
  EXPECT_DOUBLE_EQ(out[2], 0.125 * kScale);
}

// Lab output comes back as XYZ relative to the white handed to the constructor, without the factor
// kScale: white has Y = 1.
TEST(ICCChainPlan, LabOutputIsConvertedAgainstTheWhite) {
  StepEngine engine;
  ICCChainPlan plan(engine, kSpaceLab, kSpaceLab, kD50, nullptr);
  double out[3];
  plan.Evaluate(out, 1.0, 0.5, 0.5);  // L* 100, a* = b* = 0: the white
  EXPECT_NEAR(out[0], 0.9642, 2e-3);
  EXPECT_NEAR(out[1], 1.0, 2e-3);
  EXPECT_NEAR(out[2], 0.8249, 2e-3);
  plan.Evaluate(out, 0.5, 0.5, 0.5);  // L* 50: Y = 0.1842
  // ((50 + 16) / 116)^3 = 0.18419.
  EXPECT_NEAR(out[1], 0.18419, 1e-3);
}

// The curves land in S1 and S2 around M1, whose only coefficient passes channel 0 on unchanged.
// The whole chain is therefore Gamma22(Falling(x)), which a single curve in S2 can hold: x = 0
// gives 1, and x = 1 gives 0.2^2.2, about 0.029.
TEST(ICCChainPlan, CollapseToLStarCurveLeavesOneCurve) {
  StepEngine engine;
  // Gray output from Lab: L* through a curve, then a matrix taking L to gray.
  const double toGray[12] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  StepChainPtr chain = Chain({Curve(engine, 0, Falling), Matrix(engine, toGray), Curve(engine, 0, Gamma22)});
  ICCChainPlan plan(engine, kSpaceLab, kSpaceGray, kD50, chain.get());
  plan.CollapseToLStarCurve(engine);
  EXPECT_EQ(plan.InputSpace(), kSpaceLab);
  EXPECT_EQ(plan.M1(), nullptr);
  EXPECT_EQ(plan.Table(), nullptr);
  EXPECT_EQ(plan.S1()[0], nullptr);
  ASSERT_NE(plan.S2()[0], nullptr);
  EXPECT_EQ(plan.S2()[1], nullptr);
  for (double x : {0.0, 0.3, 0.75, 1.0}) EXPECT_NEAR(plan.S2()[0]->Evaluate(x), Gamma22(Falling(x)), 1e-3);
}

// The gray curve stays in S1, while the copy and the three scaling curves are replaced by a matrix
// in M2 and curves in S4 that compute the same XYZ. For gray 0.6 the X value is 0.6^2.2 * 0.48 *
// kScale, about 0.312.
TEST(ICCChainPlan, CollapseToXYZCurvesSpreadsOneChannel) {
  StepEngine engine;
  // A gray chain: the gray curve, a copy into three channels, one scaling curve per channel.
  StepChainPtr chain = Chain({Curve(engine, 0, Gamma22), new (engine) ICCStep1toNCopy(engine, 3),
                              Curve(engine, 0, [](double x) { return 0.48 * x; }),
                              Curve(engine, 1, [](double x) { return 0.5 * x; }),
                              Curve(engine, 2, [](double x) { return 0.41 * x; })});
  ICCChainPlan plan(engine, kSpaceGray, kSpaceXYZ, kD50, chain.get());
  ASSERT_NE(plan.Table(), nullptr);
  // The one-to-three copy takes the table slot although it has no grid, so code that needs grid
  // entries must ask for MDTable.
  EXPECT_EQ(plan.MDTable(), nullptr);
  double before[3];
  plan.Evaluate(before, 0.6, 0, 0);
  plan.CollapseToXYZCurves(engine);
  EXPECT_EQ(plan.OutputSpace(), kSpaceXYZ);
  EXPECT_EQ(plan.Table(), nullptr);
  ASSERT_NE(plan.M2(), nullptr);
  EXPECT_NE(plan.S1()[0], nullptr);  // the collapse starts at S2
  for (uint32_t c = 0; c < 3; ++c) ASSERT_NE(plan.S4()[c], nullptr);
  for (uint32_t c = 0; c < 3; ++c) EXPECT_EQ(plan.S3()[c], nullptr);
  double after[3];
  plan.Evaluate(after, 0.6, 0, 0);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(after[c], before[c], 2e-4) << c;
}

// A falling curve in front of a table can be replaced by its complement 1 - y, which rises, if the
// table is mirrored along that input. Both changes are made in place, on the steps of the chain.
TEST(ICCChainPlan, DecreasingS2WithATableReversesTheTable) {
  StepEngine engine;
  auto smooth = [](const double* x, uint32_t o) { return 0.2 + 0.5 * x[o] + 0.2 * x[(o + 1) % 3] * x[(o + 2) % 3]; };
  // Each row sums to 0.97 with its offset, so inputs in 0..1 stay in 0..1 and nothing is clipped
  // before the curve.
  const double near[12] = {0.9, 0.05, 0, 0.02, 0, 0.9, 0.05, 0.02, 0.05, 0, 0.9, 0.02};
  ICCStepSmall1DTable* falling = Curve(engine, 0, Falling);
  ICCStepMDTable* table = Table(engine, 3, 3, 9, smooth);
  StepChainPtr chain = Chain({Matrix(engine, near), falling, table});
  ICCChainPlan plan(engine, kSpaceRGB, kSpaceXYZ, kD50, chain.get());
  ASSERT_EQ(plan.S2()[0], falling);
  const uint16_t firstNode = table->Entries16()[0];
  // With 9 points per input and the last input fastest, one step along input 0 is 81 nodes. Index
  // 8 * 81 * 3 is thus the first output of node (8, 0, 0), which mirroring swaps with node (0, 0,
  // 0).
  const uint16_t lastAlongInput0 = table->Entries16()[8 * 81 * 3];
  std::vector<double> before;
  for (double x : {0.1, 0.45, 0.9}) {
    double v[3];
    plan.Evaluate(v, x, 1 - x, 0.5);
    before.insert(before.end(), v, v + 3);
  }
  plan.MakeCurvesIncreasing(engine);
  EXPECT_FALSE(falling->IsDecreasing());
  EXPECT_EQ(table->Entries16()[0], lastAlongInput0);
  EXPECT_EQ(table->Entries16()[8 * 81 * 3], firstNode);
  size_t i = 0;
  for (double x : {0.1, 0.45, 0.9}) {
    double v[3];
    plan.Evaluate(v, x, 1 - x, 0.5);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(v[c], before[i++], 2e-3);
  }
}

// The plan accepts this chain; it is MakeCurvesIncreasing that refuses it, because of the falling
// curve on channel 3.
TEST(ICCChainPlan, FourthInputCurveCannotFallOnTheOffsets) {
  StepEngine engine;
  auto f = [](const double* x, uint32_t o) { return 0.25 * (x[0] + x[1] + x[2] + x[3]) * (o + 1) / 3.0; };
  StepChainPtr chain = Chain({Curve(engine, 0, Gamma22), Curve(engine, 3, Falling), Table(engine, 4, 3, 3, f)});
  ICCChainPlan plan(engine, kSpaceCMYK, kSpaceXYZ, kD50, chain.get());
  EXPECT_EQ(CodeOf([&] { plan.MakeCurvesIncreasing(engine); }), QOR_ERR_GEN);
}

// Random chains with every slot filled or not, curves rising or falling: the plan computes
// the same function after MakeCurvesIncreasing.
TEST(ICCChainPlan, MakeCurvesIncreasingPreservesEvaluate) {
  // The fixed seed gives the same draws on each run, so a failing trial number can be looked at
  // again.
  StepEngine engine;
  std::mt19937 rng(20261226);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  auto randomCurve = [&](uint32_t channel) {
    // The curve goes from a, at most 0.25, to 0.9, or from 1 - a down to 0.1. It is strictly
    // monotonic and keeps clear of 0 and 1, where clamping would make the function differ after a
    // flip.
    const double a = 0.05 + 0.2 * u(rng), gamma = 0.6 + 1.6 * u(rng);
    const bool falls = u(rng) < 0.6;
    ICCStepSmall1DTable* t = MakeSmall1DTableStep(engine, channel, 0);
    for (uint32_t i = 0; i <= 2048; ++i) {
      const double y = a + (0.9 - a) * std::pow(i / 2048.0, gamma);
      t->SetEntry(i, falls ? 1.0 - y : y);
    }
    return t;
  };
  auto randomMatrix = [&] {
    double m[12];
    for (int r = 0; r < 3; ++r) {
      // A row sums to at most 0.7 + 0.1 + 0.1 + 0.05 = 0.95, which keeps the values handed to the
      // next step inside 0..1.
      for (int c = 0; c < 3; ++c) m[4 * r + c] = (r == c ? 0.7 : 0.1) * u(rng);
      m[4 * r + 3] = 0.05 * u(rng);
    }
    return Matrix(engine, m);
  };
  auto smooth = [](const double* x, uint32_t o) {
    return 0.1 + 0.6 * x[o] + 0.15 * x[(o + 1) % 3] + 0.1 * x[(o + 2) % 3] * x[o];
  };
  for (int trial = 0; trial < 60; ++trial) {
    SCOPED_TRACE(trial);
    // Matrix 3 is drawn only together with matrix 2.
    const bool m1 = u(rng) < 0.6, t = u(rng) < 0.6, m2 = u(rng) < 0.5, m3 = m2 && u(rng) < 0.4;
    StepChainPtr chain;
    auto curves = [&] {
      for (uint32_t c = 0; c < 3; ++c)
        if (u(rng) < 0.7) AppendSteps(chain, randomCurve(c));
    };
    curves();  // S1
    if (m1) AppendSteps(chain, randomMatrix());
    // Curves are added only behind a step that was really placed. Without one they would join the
    // previous set, and a second curve for the same channel would be refused.
    if (m1) curves();  // S2
    if (t) AppendSteps(chain, Table(engine, 3, 3, 9, smooth));
    if (t) curves();  // S3
    // With neither matrix 1 nor a table in front, this matrix sorts into M1 and its curves into
    // S2. The slot names here are those of a full chain.
    if (m2) AppendSteps(chain, randomMatrix());
    if (m2) curves();  // S4
    if (m3) AppendSteps(chain, randomMatrix());
    ICCChainPlan plan(engine, kSpaceRGB, kSpaceXYZ, kD50, chain.get());
    std::vector<std::array<double, 3>> points;
    for (int p = 0; p < 12; ++p) points.push_back({u(rng), u(rng), u(rng)});
    std::vector<std::array<double, 3>> before;
    // The values have to be taken before the call below, which changes the steps in place.
    for (const auto& p : points) {
      std::array<double, 3> v;
      plan.Evaluate(v.data(), p[0], p[1], p[2]);
      before.push_back(v);
    }
    plan.MakeCurvesIncreasing(engine);
    // An empty place in a set is null and stands for no change to that channel.
    for (const ICCChainPlan::CurveSet* set : {&plan.S1(), &plan.S2(), &plan.S3(), &plan.S4()})
      for (const ICCStep1DTable* c : *set)
        if (c != nullptr) {
          EXPECT_FALSE(c->IsDecreasing());
        }
    for (size_t p = 0; p < points.size(); ++p) {
      std::array<double, 3> v;
      plan.Evaluate(v.data(), points[p][0], points[p][1], points[p][2]);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(v[c], before[p][c], 3e-3) << "point " << p << " channel " << c;
    }
  }
}

// Each node's outputs go through the steps in array order and are written back, and a null step is
// passed over.
TEST(BakeStepsIntoTable, RunsEveryNodeThroughTheSteps) {
  StepEngine engine;
  auto identity = [](const double* x, uint32_t o) { return x[o]; };
  std::unique_ptr<ICCStepMDTable> table(Table(engine, 3, 3, 5, identity));
  // The curve acts on channel 1 alone, so channels 0 and 2 must come out untouched.
  StepChainPtr halve(Curve(engine, 1, [](double x) { return 0.5 * x; }));
  ICCEngineStep* steps[] = {nullptr, halve.get()};
  BakeStepsIntoTable(*table, steps, 2);
  const uint16_t* e = table->Entries16();
  // Node (4, 4, 4) is the last one: (1, 0.5, 1).
  const size_t last = (5 * 5 * 5 - 1) * 3;
  EXPECT_EQ(e[last], 65535);
  // Half of 65535 is 32767.5, so either neighbor is accepted.
  EXPECT_NEAR(e[last + 1], 32768, 1);
  EXPECT_EQ(e[last + 2], 65535);
  EXPECT_EQ(e[1], 0);

  // A grid whose node count passes 2^32 - 1 is refused before anything is read.
  std::unique_ptr<ICCStepMDTable> huge(new (engine) ICCStepMDTable(engine, false));
  // 255^8 is about 1.8e19 nodes. No entries are allocated for this table, so the count has to be
  // checked before the first access.
  huge->Parameters().inputs = 8;
  huge->Parameters().outputs = 3;
  for (uint32_t i = 0; i < 8; ++i) huge->Parameters().gridPoints[i] = 255;
  EXPECT_EQ(CodeOf([&] { BakeStepsIntoTable(*huge, steps, 2); }), QOR_ERR_BPRO);
}
