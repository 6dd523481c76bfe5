// The ICC engine transform: native packings, input tables and step lists, the pipeline call
// for each input class, step tables kept in host scratch memory, and the decompositions.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "icc_builder.h"
#include "profile/memory_profile.h"
#include "qor/fourcc.h"
#include "qor/packing.h"
#include "runtime/qor_scratch.h"
#include "step_test_engine.h"
#include "transform/engine/engine_transform.h"
#include "transform/engine/matrix_step.h"
#include "transform/engine/table_1d_makers.h"

namespace {

constexpr uint32_t kRGB = FourCC("RGB ");
constexpr uint32_t kXYZ = FourCC("XYZ ");

// Holds the reference that comes with creation and gives it back in the destructor. A copy would
// give it back twice, so Make returns the object directly and no copy is made. Declare it after
// the StepEngine: locals are destroyed in reverse order, and the transform has to go while its
// engine still exists.
struct TransformRef {
  QOREngineTransform* t;
  ~TransformRef() { t->UnReference(); }
  QOREngineTransform* operator->() const { return t; }
};

TransformRef Make(QORGlobals* e, uint32_t source, uint32_t destination, uint8_t overRange = 0) {
  return {new (e) QOREngineTransform(e, source, destination, 0, 0, overRange)};
}

// Samples x^g at 2049 nodes, node i standing for i / 2048, so both ends are exact: entry 0 is 0
// and entry 2048 is 1. With g = 2.2, entry 1024 is 0.5^2.2, about 0.218. The new step belongs to
// the caller, who hands it to a chain.
ICCStepSmall1DTable* Gamma(QORGlobals* e, uint32_t channel, double g) {
  ICCStepSmall1DTable* t = MakeSmall1DTableStep(e, channel, 0);
  for (uint32_t i = 0; i <= 2048; ++i) t->SetEntry(i, std::pow(i / 2048.0, g));
  return t;
}

// Takes exactly twelve values, row by row: three coefficients and then the row's offset. The
// list's length is not checked; more than twelve would run past v and fewer would leave part of it
// unset.
ICCStep3by4Matrix* Matrix(QORGlobals* e, std::initializer_list<double> m, bool unclamped = false) {
  double v[12];
  std::copy(m.begin(), m.end(), v);
  return new (e) ICCStep3by4Matrix(e, v, unclamped);
}

// Curves, a matrix, curves: RGB to RGB.
ICCEngineStep* CurvesMatrixCurves(QORGlobals* e, double scale = 0.8) {
  StepChainPtr chain;
  for (uint32_t c = 0; c < 3; ++c) AppendSteps(chain, Gamma(e, c, 2.2));
  // With the default scale each row adds up to 0.95, so no input in 0..1 leaves that range and
  // clamping plays no part in the results. White becomes 0.95 in each channel here, and about
  // 0.977 after the closing 1/2.2 curves.
  AppendSteps(chain, Matrix(e, {scale, 0.1, 0.05, 0, 0.1, scale, 0.05, 0, 0.05, 0.1, scale, 0}));
  for (uint32_t c = 0; c < 3; ++c) AppendSteps(chain, Gamma(e, c, 1 / 2.2));
  return chain.release();
}

// Takes over the chain and brings the transform to the state the tests work on. The order matters:
// the input tables are worked out from the chain's leading curves, so the steps must be set first,
// and the step tables move to scratch only after that.
void Prepare(QOREngineTransform* t, ICCEngineStep* chain) {
  t->SetSteps(chain);
  t->BuildInputTables();
  t->MoveTablesToScratch();
}

}  // namespace

TEST(EngineTransform, NativePackingsAndCapacity) {
  StepEngine e;
  auto rgb = Make(e, kRGB, kRGB);
  EXPECT_TRUE(rgb->IsNativeInput(QORPacking_PRGB));
  EXPECT_TRUE(rgb->IsNativeInput(QORPacking_prgb));
  EXPECT_TRUE(rgb->IsNativeInput(QORPacking_fRGB));
  EXPECT_TRUE(rgb->IsNativeOutput(QORPacking_PRGB));
  EXPECT_TRUE(rgb->IsNativeOutput(QORPacking_fRGB));
  // Three channels on both sides still need four samples, since an RGB pixel has one unused sample
  // in front of its colours.
  EXPECT_EQ(rgb->SampleCapacity(), 4u);
  auto over = Make(e, kRGB, kRGB, 1);
  EXPECT_EQ(over->nativeOutputs[0], uint32_t(QORPacking_fRGB)) << "the float output replaces the 16-bit one";
  EXPECT_TRUE(over->IsOverRange());
  auto xyz = Make(e, kXYZ, FourCC("6CLR"));
  // XYZ has no 8-bit form here, which is why the next test finds kind 0 for 8-bit input from an
  // XYZ source.
  EXPECT_FALSE(xyz->IsNativeInput(QORPacking_prgb));
  EXPECT_TRUE(xyz->IsNativeInput(QORPacking_fXYZ));
  // The wider side decides: six output channels no longer fit in four samples, and the capacity
  // goes to 16 although the input has only three.
  EXPECT_EQ(xyz->SampleCapacity(), 16u);
  auto cmyk = Make(e, FourCC("CMYK"), FourCC("Lab "));
  EXPECT_TRUE(cmyk->IsNativeInput(QORPacking_cmyk));
  auto sixInk = Make(e, FourCC("6CLR"), kRGB);
  EXPECT_TRUE(sixInk->IsNativeInput(QORPacking_6clr));
}

TEST(EngineTransform, InputTablesAbsorbTheLeadingCurves) {
  StepEngine e;
  {
    auto lab = Make(e, FourCC("Lab "), FourCC("Lab "));
    StepChainPtr chain;
    for (uint32_t c = 0; c < 3; ++c) AppendSteps(chain, MakeScaledSmallTable(e, c, 1.0, false));
    // The third row halves its channel about the middle: 0.5 x 0.5 + 0.25 = 0.5, so a neutral b*
    // stays neutral.
    AppendSteps(chain, Matrix(e, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5, 0.25}));
    Prepare(lab.t, chain.release());
    const UnpackDescriptor& d8 = lab->Unpack(QOREngineTransform::k8BitInput);
    EXPECT_EQ(d8.kind, 25u);
    // Dividing by 255, as for L*, would give 0.50196 and tint neutrals; the a* table has to put
    // byte 128 on 0.5 itself.
    EXPECT_FLOAT_EQ(d8.tables[1][128], 0.5f) << "a* byte 128 enters as 0.5";
    EXPECT_FLOAT_EQ(d8.tables[0][255], 1.0f);
    // The three curves are already contained in the 8-bit tables, so 8-bit pixels start at the
    // fourth step, the matrix. Starting any earlier would apply the curves twice.
    EXPECT_EQ(lab->StepList(QOREngineTransform::k8BitInput), &lab->Steps()->Next()->Next()->Next()->Node());
    // 16-bit pixels have no curves folded in and start at the first step.
    EXPECT_EQ(lab->StepList(QOREngineTransform::k16BitInput), &lab->Steps()->Node());
    EXPECT_EQ(lab->Pack(QOREngineTransform::kIntegerOutput).kind, 67u);
  }
  {
    auto cmyk = Make(e, FourCC("CMYK"), FourCC("CMYK"));
    // Only the first channel has a curve, yet the fourth must get a table too, because the
    // inversion of the ink bytes is done there.
    StepChainPtr chain(MakeScaledSmallTable(e, 0, 1.0, false));
    Prepare(cmyk.t, chain.release());
    const UnpackDescriptor& d8 = cmyk->Unpack(QOREngineTransform::k8BitInput);
    EXPECT_EQ(d8.kind, 26u);
    EXPECT_FLOAT_EQ(d8.tables[0][0], 1.0f) << "byte 0 is full ink";
    EXPECT_FLOAT_EQ(d8.tables[3][255], 0.0f);
    EXPECT_EQ(cmyk->StepList(QOREngineTransform::k8BitInput), nullptr) << "only curves: nothing left to run";
    EXPECT_EQ(cmyk->Pack(QOREngineTransform::kIntegerOutput).kind, 80u);
  }
  {
    auto xyz = Make(e, kXYZ, kRGB);
    // No leading curve to absorb: the chain is the matrix alone, and only the choice of readers
    // and writers is checked.
    Prepare(xyz.t, Matrix(e, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0}));
    EXPECT_EQ(xyz->Unpack(QOREngineTransform::k8BitInput).kind, 0u);
    EXPECT_EQ(xyz->Unpack(QOREngineTransform::k16BitInput).kind, 54u);
    EXPECT_EQ(xyz->Unpack(QOREngineTransform::kFloatInput).kind, 57u);
    EXPECT_EQ(xyz->Pack(QOREngineTransform::kFloatOutput).kind, 83u);
  }
}

TEST(EngineTransform, AppliesEveryInputClassThroughTheChain) {
  StepEngine e;
  auto t = Make(e, kRGB, kRGB);
  Prepare(t.t, CurvesMatrixCurves(e));
  // White and black are included because they use the end nodes of the curves.
  const std::vector<std::vector<float>> colours = {{0.2f, 0.5f, 0.9f}, {1, 1, 1}, {0, 0, 0}, {0.7f, 0.1f, 0.3f}};
  for (const auto& c : colours) {
    const auto want = RunChain(t->Steps(), c);
    // 8-bit in, 16-bit out.
    uint8_t in8[4] = {0, uint8_t(std::lround(c[0] * 255)), uint8_t(std::lround(c[1] * 255)), uint8_t(std::lround(c[2] * 255))};
    // The expected value starts from the rounded byte, not from the colour: 0.5 becomes byte 128,
    // which is 0.50196. Comparing with the chain's result for 0.5 would count that rounding as an
    // error of the transform.
    const auto want8 = RunChain(t->Steps(), {in8[1] / 255.0f, in8[2] / 255.0f, in8[3] / 255.0f});
    uint16_t out16[4] = {};
    t->ApplyPixels(in8, out16, 1, QORPacking_prgb, QORPacking_PRGB);
    // Sample 0 is the unused one, hence k + 1, and 32768 stands for 1.0. The tolerance of 1.5e-3
    // is about 49 of those words.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(out16[k + 1] / 32768.0, want8[k], 1.5e-3) << k;
    // 16-bit in, float out.
    uint16_t in16[4] = {0, uint16_t(std::lround(c[0] * 32768)), uint16_t(std::lround(c[1] * 32768)),
                        uint16_t(std::lround(c[2] * 32768))};
    float outF[4] = {};
    t->ApplyPixels(in16, outF, 1, QORPacking_PRGB, QORPacking_fRGB);
    // Here the unrounded colour can serve as reference: rounding to 1/32768 moves an input by at
    // most 1/65536, far below the tolerance.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(outF[k + 1], want[k], 1e-3) << k;
    // Float in, float out.
    const float inF[4] = {0, c[0], c[1], c[2]};
    t->ApplyPixels(inF, outF, 1, QORPacking_fRGB, QORPacking_fRGB);
    // Nothing is rounded to integers on this path, so the result must follow the chain a thousand
    // times more closely than with 16-bit input.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(outF[k + 1], want[k], 1e-6) << k;
  }
  // Many pixels at once go through in chunks, with runs compacted by the 'RLE ' byte.
  std::vector<uint16_t> many(4 * 1000), outMany(4 * 1000);
  // The integer division p / 7 gives seven neighbouring pixels the same colour, which makes the
  // runs. The largest word is 142 x 131 + 3 x 977 = 21533, within the 0..32768 range of the
  // packing.
  for (int p = 0; p < 1000; ++p)
    for (int k = 1; k < 4; ++k) many[4 * p + k] = uint16_t((p / 7 * 131 + k * 977) % 32769);
  t->ApplyPixels(many.data(), outMany.data(), 1000, QORPacking_PRGB, QORPacking_PRGB);
  // The first and last pixels, and the two on either side of index 256. Pixels 252 to 258 share
  // one colour, so 255 and 256 belong to a run that crosses that index.
  for (int p : {0, 255, 256, 999}) {
    const auto want = RunChain(t->Steps(), {many[4 * p + 1] / 32768.0f, many[4 * p + 2] / 32768.0f, many[4 * p + 3] / 32768.0f});
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(outMany[4 * p + k + 1] / 32768.0, want[k], 1e-4) << p;
  }
}

TEST(EngineTransform, StepTablesLiveInHostScratch) {
  StepEngine e([](TestHost& h) { h.withScratch = true; });
  auto t = Make(e, kRGB, kRGB);
  Prepare(t.t, CurvesMatrixCurves(e));
  ASSERT_NE(t->TableBlock(), nullptr);
  // Six curves of 8224 bytes each, 49344 in all; the matrix between them adds nothing.
  EXPECT_EQ(t->LoadedSize(), 6u * 8224);
  std::vector<uint16_t> before(4), after(4);
  const uint16_t pixel[4] = {0, 9000, 17000, 30000};
  // The tables are in host memory that can be taken away, so pixels are applied between Load and
  // Unload.
  t->Load();
  t->ApplyPixels(pixel, before.data(), 1, QORPacking_PRGB, QORPacking_PRGB);
  t->Unload();
  // Calls the hook directly, so that the tables are certain to be gone whatever Unload itself did
  // with them.
  t->OnUnload();
  EXPECT_EQ(t->Steps()->TableData(), nullptr) << "tables given up while unused";
  // The hook alone has to bring the tables back, and the next call relies on that without a Load
  // around it.
  t->OnLoad();
  ASSERT_NE(t->Steps()->TableData(), nullptr);
  t->ApplyPixels(pixel, after.data(), 1, QORPacking_PRGB, QORPacking_PRGB);
  // Equal to the last bit, not merely close: giving up the tables and restoring them must not
  // change a pixel.
  EXPECT_EQ(before, after);
}

TEST(EngineTransform, WithoutScratchTheTablesStay) {
  StepEngine e;
  auto t = Make(e, kRGB, kRGB);
  Prepare(t.t, CurvesMatrixCurves(e));
  EXPECT_EQ(t->TableBlock(), nullptr);
  EXPECT_EQ(t->LoadedSize(), 0u);
  // With no scratch block the steps hold the only copy of their tables, so the hook must leave
  // them alone; dropping them would leave the chain without its curves.
  t->OnUnload();
  EXPECT_NE(t->Steps()->TableData(), nullptr);
}

TEST(EngineTransform, CurvesMatrixDecompositions) {
  StepEngine e;
  {
    auto t = Make(e, kRGB, kRGB);
    Prepare(t.t, CurvesMatrixCurves(e));
    auto block = std::make_unique<QORCurvesMatrixCurvesBlock>();
    ASSERT_TRUE(t->GetCurvesMatrixCurves(block.get()));
    EXPECT_EQ(block->matrix[0], std::lround(0.8 * 16384));
    // Rounded one by one, 13107.2, 1638.4 and 819.2 give 13107 + 1638 + 819 = 15564, one short of
    // 0.95 x 16384 = 15564.8. Carrying the remainder of 0.2 into the second makes it 1638.6, so
    // 1639, and the row adds up to 15565. This keeps the row's white exact.
    EXPECT_EQ(block->matrix[0] + block->matrix[1] + block->matrix[2], std::lround(0.95 * 16384)) << "carried rounding";
    EXPECT_EQ(block->inputCurves[0][255], 16384);
    // An input curve is indexed by the byte and holds 16384 for 1.0: about 3597 here.
    EXPECT_NEAR(block->inputCurves[1][128], 16384 * std::pow(128 / 255.0, 2.2), 2);
    EXPECT_EQ(block->outputCurves[2][4096], 255);
    // Output curves are indexed with 4096 for 1.0, so entry 2048 is the result for 0.5, about
    // 47,820 of 65535.
    EXPECT_NEAR(block->outputCurves16[0][2048], 65535 * std::pow(0.5, 1 / 2.2), 3);
  }
  {
    auto t = Make(e, kRGB, kXYZ);  // a table after the matrix does not fit
    StepChainPtr chain(Gamma(e, 0, 2.0));
    AppendSteps(chain, Matrix(e, {0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0.5, 0}));
    AppendSteps(chain, Gamma(e, 0, 2.0));
    Prepare(t.t, chain.release());
    QORCurvesMatrixBlock block;
    EXPECT_FALSE(t->GetCurvesMatrix(&block));
  }
  {
    auto t = Make(e, kXYZ, kRGB);  // nor one before it
    StepChainPtr chain(Gamma(e, 0, 2.0));
    AppendSteps(chain, Matrix(e, {0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0.5, 0}));
    Prepare(t.t, chain.release());
    auto block = std::make_unique<QORMatrixCurvesBlock>();
    EXPECT_FALSE(t->GetMatrixCurves(block.get()));
  }
  // Coefficient limits follow from the block precision.
  struct Limit {
    uint32_t source, destination;
    double ok, tooLarge;
  } limits[] = {{kRGB, kXYZ, 0.999, 1.0}, {kRGB, kRGB, 1.999, 2.0}, {kXYZ, kRGB, 7.999, 8.0}};
  for (const Limit& l : limits) {
    // The larger value of each pair comes out at about 32768 in the block's scale, one more than a
    // signed 16-bit word holds: 1.0 x 65535 / 2, 2.0 x 16384, and 8.0 / 2 x 8192. The smaller one
    // stays just below.
    for (double v : {l.ok, l.tooLarge}) {
      auto t = Make(e, l.source, l.destination);
      Prepare(t.t, Matrix(e, {v, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0.5, 0}));
      bool got;
      // The kind of block follows from the two sides: an XYZ side has no curves in it, so each
      // pair of spaces has its own call.
      if (l.destination == kXYZ) {
        QORCurvesMatrixBlock b;
        got = t->GetCurvesMatrix(&b);
      } else if (l.source == kRGB) {
        auto b = std::make_unique<QORCurvesMatrixCurvesBlock>();
        got = t->GetCurvesMatrixCurves(b.get());
      } else {
        auto b = std::make_unique<QORMatrixCurvesBlock>();
        got = t->GetMatrixCurves(b.get());
      }
      // Comparing doubles with == is exact here, since v is a copy of one of the two limits.
      EXPECT_EQ(got, v == l.ok) << v;
    }
  }
  {
    // The blocks count an XYZ side in 'PXYZ' words (32768 = 1.0) while the engine's XYZ values
    // are words / 65535: an engine matrix of 2 from XYZ is 1.0 at 13 fraction bits, one of 0.5
    // to XYZ is 1.0 at 14.
    auto toRGB = Make(e, kXYZ, kRGB);
    Prepare(toRGB.t, Matrix(e, {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 4, 0}));
    auto mc = std::make_unique<QORMatrixCurvesBlock>();
    ASSERT_TRUE(toRGB->GetMatrixCurves(mc.get()));
    EXPECT_EQ(mc->matrix[0], 8192);
    EXPECT_EQ(mc->matrix[4], 4096);
    EXPECT_EQ(mc->matrix[8], 16384);
    auto toXYZ = Make(e, kRGB, kXYZ);
    Prepare(toXYZ.t, Matrix(e, {0.5, 0, 0, 0, 0, 0.25, 0, 0, 0, 0, 0.9999, 0}));
    QORCurvesMatrixBlock cm;
    ASSERT_TRUE(toXYZ->GetCurvesMatrix(&cm));
    EXPECT_EQ(cm.matrix[0], 16384);
    EXPECT_EQ(cm.matrix[4], 8192);
    // The two scales differ by one word at this value: 32764.2 rounds to 32764, while 32764.7
    // would give 32765.
    EXPECT_EQ(cm.matrix[8], 32764) << "0.9999 x 65535 / 2, not 0.9999 x 32768";
  }
  {
    auto t = Make(e, kRGB, kRGB);  // an offset disqualifies the matrix
    // The integer block's matrix is three by three and has no place for the 0.1; the float block
    // below carries offsets.
    Prepare(t.t, Matrix(e, {0.5, 0, 0, 0.1, 0, 0.5, 0, 0, 0, 0, 0.5, 0}));
    auto b = std::make_unique<QORCurvesMatrixCurvesBlock>();
    EXPECT_FALSE(t->GetCurvesMatrixCurves(b.get()));
  }
}

TEST(EngineTransform, FloatDecomposition) {
  StepEngine e;
  auto t = Make(e, kRGB, kRGB, 1);
  StepChainPtr chain;
  // The three input channels differ on purpose: a gamma, a parametric curve, and none at all for
  // the third.
  AppendSteps(chain, MakeGammaCurveStep(e, 0, 2.2, true, false));
  AppendSteps(chain, MakeParametricCurveStep(e, 1, 2.4, 1 / 1.055, 0.055 / 1.055, 0.0, true, false));
  AppendSteps(chain, Matrix(e, {0.8, 0.1, 0, 0.01, 0, 0.9, 0, 0, 0, 0, 1.5, 0}, true));
  const auto s = std::vector<uint16_t>{0, 20000, 65535};
  AppendSteps(chain, MakeSmallTableFromCurve(e, 2, 3, s.data(), true, true));
  Prepare(t.t, chain.release());
  auto block = std::make_unique<QORFloatCurvesMatrixCurvesBlock>();
  ASSERT_TRUE(t->GetFloatCurvesMatrixCurves(block.get()));
  EXPECT_EQ(block->input.types[0], 1u);
  EXPECT_FLOAT_EQ(block->input.parameters[0][0], 2.2f);
  EXPECT_EQ(block->input.types[1], 3u);
  // Twice the parametric curve's value at 0, which is (0.055 / 1.055)^2.4 or about 0.000834.
  EXPECT_NEAR(block->input.parameters[1][7], 2 * std::pow(0.055 / 1.055, 2.4), 1e-8);
  EXPECT_EQ(block->input.types[2], 1u) << "no curve: the default";
  EXPECT_FLOAT_EQ(block->matrix[3], 0.01f);
  // The float matrix keeps its offsets as every fourth value, so the third diagonal coefficient is
  // at index 10. It stays 1.5, as over range values are not cut off.
  EXPECT_FLOAT_EQ(block->matrix[10], 1.5f);
  EXPECT_EQ(block->output.types[2], 5u);
  // The three curve points were resampled to a longer table, whose last entry must still reach
  // 1.0.
  EXPECT_NEAR(block->output.samples[2][2047], 1.0, 1e-6);
  auto clamped = Make(e, kRGB, kRGB, 0);
  Prepare(clamped.t, Matrix(e, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5, 0}));
  EXPECT_FALSE(clamped->GetFloatCurvesMatrixCurves(block.get())) << "only over range";
}

TEST(EngineTransform, ProfileFingerprint) {
  StepEngine e;
  EXPECT_EQ(EngineProfileFingerprintForTag(nullptr, FourCC("rXYZ")), 0u);
  // The green and blue curves share the red one's data, so one number changes the whole profile.
  // 0x0233 and 0x0234 are gammas of 2.199 and 2.203, the smallest step the 8.8 format has.
  auto open = [&](uint16_t gamma) {
    const IccBytes bytes = IccBuilder()
                               .Tag("rXYZ", XYZTag(28000, 14000, 800)).Tag("gXYZ", XYZTag(25000, 46000, 6000))
                               .Tag("bXYZ", XYZTag(9000, 4000, 48000)).Tag("rTRC", CurveGammaTag(gamma))
                               .Share("gTRC", "rTRC").Share("bTRC", "rTRC").Build();
    return MakeMemoryProfile(e.engine, bytes.data(), uint32_t(bytes.size()), 1);
  };
  QORProfile* a = open(0x0233);
  QORProfile* b = open(0x0234);
  const uint32_t fa = EngineProfileFingerprintForTag(a, FourCC("rXYZ"));
  // 0 is the answer for no profile, so a real one must not produce it.
  EXPECT_NE(fa, 0u);
  EXPECT_EQ(fa, EngineProfileFingerprintForTag(a, FourCC("rXYZ")));
  EXPECT_NE(fa, EngineProfileFingerprintForTag(b, FourCC("rXYZ"))) << "the TRC is part of it";
  // The requested tag counts as well, even one such as A2B0 that this profile does not contain.
  EXPECT_NE(fa, EngineProfileFingerprintForTag(a, FourCC("A2B0")));
  a->UnReference();
  b->UnReference();
}
