// Lab to XYZ by the formula: the class, and the test that decides whether a Lab to XYZ
// transform may be replaced by it.

#include <gtest/gtest.h>

#include "optimized/optimized_classes.h"
#include "optimized/standard_lab_to_xyz.h"
#include "optimized_matrix_fixture.h"

namespace {

// 'plab' to 'PXYZ' by the formula, with delta added to X of one Lab code triple.
class OffsetLabToXYZ : public QORTransform {
 public:
  OffsetLabToXYZ(QORGlobals* engine, int32_t delta, uint8_t l, uint8_t a, uint8_t b)
      : QORTransform(engine, nullptr, kQORColorTransform, kLab, kXYZ, 0, 1, 1), delta_(delta), at_{l, a, b} {}
  void ApplyPixels(const void* source, void* destination, uint32_t count, uint32_t, uint32_t) override {
    EXPECT_GT(LoadCount(), 0u);
    ++applies;
    if (failApply) ThrowQORError(QOR_ERR_PARM);
    KernelTable().StandardLabToXYZKernel(source, destination, count, nullptr);
    const auto* s = static_cast<const uint8_t*>(source);
    auto* d = static_cast<uint16_t*>(destination);
    for (uint32_t i = 0; i < count; ++i)
      if (s[4 * i + 1] == at_[0] && s[4 * i + 2] == at_[1] && s[4 * i + 3] == at_[2])
        d[4 * i + 1] = uint16_t(int32_t(d[4 * i + 1]) + delta_);
  }
  int applies = 0;
  bool failApply = false;

 private:
  int32_t delta_;
  uint8_t at_[3];
};

class StandardLabToXYZ : public MatrixTest {};

}  // namespace

TEST_F(StandardLabToXYZ, AppliesTheFormulaWithoutATable) {
  QORRef<QORTransform> exact(ExactBetween("LD50", "fXYZ"));
  QORRef<QORTransform> t(NewStandardLabToXYZ(exact.Get()));
  EXPECT_EQ(exact->ReferenceCount(), 1u);
  EXPECT_EQ(t->SourceSpace(), kLab);
  EXPECT_EQ(t->DestinationSpace(), kXYZ);
  EXPECT_EQ(t->DestinationIsXYZ(), 1);
  EXPECT_EQ(t->nativeInputs[0], uint32_t(QORPacking_plab));
  EXPECT_EQ(t->nativeOutputs[0], uint32_t(QORPacking_PXYZ));
  EXPECT_FALSE(t->IsOverRange());
  std::vector<uint8_t> in(256 * 4);
  for (uint32_t i = 0; i < 256; ++i) {
    in[4 * i + 1] = uint8_t(i);
    in[4 * i + 2] = uint8_t(255 - i);
    in[4 * i + 3] = uint8_t(i * 7);
  }
  std::vector<uint16_t> got(256 * 4), want(256 * 4);
  t->ApplyBuffer(in.data(), got.data(), 256, QORPacking_plab, QORPacking_PXYZ, 0);
  KernelTable().StandardLabToXYZKernel(in.data(), want.data(), 256, nullptr);
  for (uint32_t i = 0; i < 256; ++i)
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(got[4 * i + k], want[4 * i + k]) << i;
  // White and black of the formula.
  const uint8_t wb[8] = {0, 255, 128, 128, 0, 0, 128, 128};
  uint16_t out[8];
  t->ApplyBuffer(wb, out, 2, QORPacking_plab, QORPacking_PXYZ, 0);
  EXPECT_EQ(out[1], 32768);
  EXPECT_EQ(out[2], 32768);
  EXPECT_EQ(out[3], 32768);
  EXPECT_EQ(out[5] | out[6] | out[7], 0);
}

// Within 10 'PXYZ' words on all 4096 points is the formula; 11 anywhere is not. The points
// are the codes 0, 17, ..., 255, so the offset sits on one of them.
TEST_F(StandardLabToXYZ, ToleranceIsTenWordsOnEveryTestPoint) {
  struct Case {
    int32_t delta;
    uint8_t l, a, b;
    bool standard;
    int applies;  // batches converted
  } cases[] = {
      {10, 255, 255, 255, true, 16},  // the last point of the last batch
      {-10, 255, 0, 0, true, 16},
      {11, 255, 255, 255, false, 16},
      {11, 0, 0, 0, false, 1},        // stops after the first batch
      {-11, 136, 17, 238, false, 9},  // L code 136 is the ninth batch
      {11, 255, 128, 128, true, 16},  // 128 is no test code
  };
  for (const Case& c : cases) {
      QORRef<OffsetLabToXYZ> t(new (engine) OffsetLabToXYZ(engine, c.delta, c.l, c.a, c.b));
    EXPECT_EQ(IsStandardLabToXYZ(t.Get()), c.standard) << c.delta << " at " << int(c.l);
    EXPECT_EQ(t->applies, c.applies) << c.delta << " at " << int(c.l);
    EXPECT_EQ(t->LoadCount(), 0u);
  }
}

TEST_F(StandardLabToXYZ, FailingConversionUnloadsAndPassesTheCodeOn) {
  QORRef<OffsetLabToXYZ> t(new (engine) OffsetLabToXYZ(engine, 0, 0, 0, 0));
  t->failApply = true;
  EXPECT_EQ(CodeOf([&] { IsStandardLabToXYZ(t.Get()); }), QOR_ERR_PARM);
  EXPECT_EQ(t->LoadCount(), 0u);
  EXPECT_EQ(t->ReferenceCount(), 1u);
}

// The engine's own Lab D50 ('LD50') to flat XYZ transform is the formula (largest difference
// 2 words on the test points).
TEST_F(StandardLabToXYZ, BuiltInLabToFlatXYZIsStandard) {
  QORRef<QORTransform> exact(ExactBetween("LD50", "fXYZ"));
  EXPECT_TRUE(IsStandardLabToXYZ(exact.Get()));
  EXPECT_EQ(exact->LoadCount(), 0u);
  EXPECT_EQ(exact->ReferenceCount(), 1u);
}
