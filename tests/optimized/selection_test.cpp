// Which class OptimizeTransform gives for real profile pairs, the level's kernel choice, and
// what comes back unchanged.
#include <cmath>
#include <typeinfo>

#include "icc/lstar.h"

#include "optimized/optimized_gray_classes.h"
#include "optimized/optimized_matrix_classes.h"
#include "optimized/optimized_selection.h"
#include "optimized/optimized_table_classes.h"
#include "optimized/standard_lab_to_xyz.h"
#include "optimized_fixture.h"
#include "qor/interface2.h"
#include "qor/options.h"
#include "transform/transform_procs.h"
#include "transform/wrapper_transforms.h"

namespace {

struct Case {
  const char* source;
  const char* destination;
  const std::type_info* expected;  // null: the exact transform itself with one more reference
};

const Case kCases[] = {
    {kGSCMYK, kPSCMYK, &typeid(QOROptimizedCMYKtoCMYK)},
    {kGSCMYK, "LD50", &typeid(QOROptimizedCMYKtoLab)},
    {kGSCMYK, kSRGB, &typeid(QOROptimizedCMYKtoRGB)},
    {kGSCMYK, "fXYZ", &typeid(QOROptimizedCMYKtoXYZ)},
    {kGSCMYK, "pXYZ", nullptr},  // not the flat XYZ profile
    {kGray, kGSGray, &typeid(QOROptimizedGrayToGray)},
    {kGray, "fXYZ", &typeid(QOROptimizedGrayToXYZ)},
    {kGray, "pXYZ", &typeid(QOROptimizedGrayToXYZ)},  // whatever the flag
    {kGray, kSRGB, &typeid(QOROptimizedGrayTo32)},
    {kGray, kGSCMYK, &typeid(QOROptimizedGrayTo32)},
    {kGray, "LD50", &typeid(QOROptimizedGrayTo32)},
    {"LD50", kGSLab, &typeid(QOROptimizedLabToLab)},
    {"LD50", kSRGB, &typeid(QOROptimizedLabToRGB)},
    {"LD50", "fXYZ", &typeid(QORStandardLabToXYZ)},  // the formula within 10
    {"LD50", "pXYZ", nullptr},
    {kSRGB, kGSCMYK, &typeid(QOROptimizedRGBtoCMYK)},
    {kSRGB, kGSGray, &typeid(QOROptimizedRGBtoGray)},
    {kSRGB, "LD50", &typeid(QOROptimizedRGBtoLab)},
    {kSRGB, kWide, &typeid(QOROptimizedMatrixRGBtoRGB)},
    {kTableRGB, kSRGB, &typeid(QOROptimizedRGBtoRGB)},
    {kTableRGB, "fXYZ", &typeid(QOROptimizedRGBtoXYZ)},
    {kTableRGB, "pXYZ", nullptr},
    {kSRGB, "fXYZ", &typeid(QOROptimizedMatrixRGBtoXYZ)},
    {"fXYZ", kSRGB, &typeid(QOROptimizedXYZtoMatrixRGB)},
    {"fXYZ", kGSCMYK, &typeid(QOROptimizedXYZtoCMYK)},
    {"pXYZ", kGSCMYK, nullptr},
    {"fXYZ", kTableRGB, &typeid(QOROptimizedXYZtoRGB)},
    {"pXYZ", kTableRGB, nullptr},
};

struct OneOption {
  uint32_t count;
  QOROptionEntry entry;
};

class Selection : public OptimizedTest {
 protected:
  // OptimizeTransform as a host calls it, at 'optL' 0 or 100.
  QORTransform* Optimize(QORTransform* exact, uint32_t optL) {
    const OneOption options{1, {QOR_OPT_OPTL, optL}};
    QORTransformRef out = nullptr;
    EXPECT_EQ(OptimizeTransform(engine, &out, static_cast<QORPooled*>(exact),
                                reinterpret_cast<const QOROptionList*>(&options)),
              0u);
    return static_cast<QORTransform*>(reinterpret_cast<QORPooled*>(out));
  }
};

TEST_F(Selection, OptimizeTransformPicksTheClassOfTheReplacementTable) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.source) + " -> " + c.destination);
    if (!Available(c.source, c.destination)) continue;
    QORRef<QORTransform> exact(Exact(c.source, c.destination));
    ASSERT_NE(exact.Get(), nullptr);
    EXPECT_EQ(IsOptimizable(exact.Get()), c.expected != nullptr);
    for (uint32_t optL : {0u, 100u}) {
      const uint32_t before = exact->ReferenceCount();
      QORRef<QORTransform> optimized(Optimize(exact.Get(), optL));
      ASSERT_NE(optimized.Get(), nullptr);
      if (c.expected == nullptr) {
        EXPECT_EQ(optimized.Get(), exact.Get());
        EXPECT_EQ(exact->ReferenceCount(), before + 1);
        continue;
      }
      EXPECT_EQ(typeid(*optimized.Get()), *c.expected) << typeid(*optimized.Get()).name();
      EXPECT_EQ(exact->ReferenceCount(), before);
      EXPECT_EQ(exact->LoadCount(), 0u);
      EXPECT_TRUE(optimized->IsThreadSafe());
      EXPECT_FALSE(optimized->IsOverRange());
      EXPECT_EQ(optimized->SourceSpace(), exact->SourceSpace());
      EXPECT_EQ(optimized->DestinationSpace(), exact->DestinationSpace());
      // An optimized transform is final: optimizing it again gives itself.
      QORRef<QORTransform> again(Optimize(optimized.Get(), optL));
      EXPECT_EQ(again.Get(), optimized.Get());
      EXPECT_EQ(optimized->ReferenceCount(), 2u);
    }
  }
}

TEST_F(Selection, EachOptimizationMakesANewObject) {
  QORRef<QORTransform> exact(Exact(kSRGB, kGSCMYK));
  QORRef<QORTransform> a(Optimize(exact.Get(), 0));
  QORRef<QORTransform> b(Optimize(exact.Get(), 0));
  EXPECT_NE(a.Get(), b.Get());
  EXPECT_NE(a.Get(), exact.Get());
  // With 'SetE': the optimized form inside a wrapper that follows the engine choice.
  struct {
    uint32_t count;
    QOROptionEntry entries[2];
  } follow{2, {{QOR_OPT_SETE, 1}, {QOR_OPT_OPTL, 100}}};
  QORTransformRef out = nullptr;
  ASSERT_EQ(OptimizeTransform(engine, &out, static_cast<QORPooled*>(exact.Get()),
                              reinterpret_cast<const QOROptionList*>(&follow)),
            0u);
  QORRef<QORTransform> c(static_cast<QORTransform*>(reinterpret_cast<QORPooled*>(out)));
  auto* wrapper = dynamic_cast<QOROptimizedWrapper*>(c.Get());
  ASSERT_NE(wrapper, nullptr);
  EXPECT_EQ(typeid(*wrapper->Inner()), typeid(QOROptimizedRGBtoCMYK));
  EXPECT_EQ(c->ReferenceCount(), 1u);
  EXPECT_EQ(wrapper->Inner()->ReferenceCount(), 1u);
}

// The level picks the kernel of the seven two-kernel classes; the tables do not depend on it.
TEST_F(Selection, TheLevelChoosesTheKernelOnly) {
  const QORKernelTable& k = KernelTable();
  struct LevelCase {
    const char* source;
    const char* destination;
    OptimizedKernelFn level0, level1;
  } cases[] = {
      {kTableRGB, kSRGB, k.RGBtoRGBKernel, k.RGBtoRGBTetraKernel},
      {kGSCMYK, kSRGB, k.CMYKtoRGBKernel, k.CMYKtoRGBSimplexKernel},
      {kGSCMYK, "fXYZ", k.CMYKtoXYZKernel, k.CMYKtoXYZSimplexKernel},
      {"LD50", kSRGB, k.LabToRGBKernel, k.LabToRGBTetraKernel},
      {kTableRGB, "fXYZ", k.RGBtoXYZKernel, k.RGBtoXYZTetraKernel},
      {"fXYZ", kTableRGB, k.XYZtoRGBKernel, k.XYZtoRGBTetraKernel},
      {"LD50", kGSLab, k.LabToLabKernel, k.LabToLabKernel},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " -> " + c.destination);
    if (!Available(c.source, c.destination)) continue;
    QORRef<QORTransform> exact(Exact(c.source, c.destination));
    ASSERT_NE(exact.Get(), nullptr);
    QORRef<QORTransform> low(Optimize(exact.Get(), 0));
    QORRef<QORTransform> high(Optimize(exact.Get(), 100));
    // The pixels of both, over the same inputs, differ only by interpolation; the tables, read
    // back through a pixel on every grid node, agree exactly.
    const uint32_t in = low->nativeInputs[0], out = low->nativeOutputs[0];
    std::vector<uint8_t> source(8 * 4096), a(8 * 4096), b(8 * 4096);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    low->ApplyBuffer(source.data(), a.data(), 4096, in, out, 0);
    high->ApplyBuffer(source.data(), b.data(), 4096, in, out, 0);
    const bool sameKernel = c.level0 == c.level1;
    EXPECT_EQ(a == b, sameKernel);
    // The kernels through which each applies.
    auto kernelOf = [](QORTransform* t) -> OptimizedKernelFn {
#define QOR_KERNEL_OF(T) \
  if (auto* p = dynamic_cast<T*>(t)) return p->Kernel();
      QOR_KERNEL_OF(QOROptimizedRGBtoRGB)
      QOR_KERNEL_OF(QOROptimizedCMYKtoRGB)
      QOR_KERNEL_OF(QOROptimizedCMYKtoXYZ)
      QOR_KERNEL_OF(QOROptimizedLabToRGB)
      QOR_KERNEL_OF(QOROptimizedRGBtoXYZ)
      QOR_KERNEL_OF(QOROptimizedXYZtoRGB)
      QOR_KERNEL_OF(QOROptimizedLabToLab)
#undef QOR_KERNEL_OF
      return nullptr;
    };
    EXPECT_EQ(kernelOf(low.Get()), c.level0);
    EXPECT_EQ(kernelOf(high.Get()), c.level1);
  }
}

// A transform of a given kind and spaces whose pixels are never asked for.
class Shape : public QORTransform {
 public:
  Shape(QORGlobals* engine, uint32_t kind, uint32_t source, uint32_t destination, uint32_t extraChannels = 0)
      : QORTransform(engine, nullptr, kind, source, destination, 0, 0, 1), extra_(extraChannels) {}
  uint32_t SourceChannels() override { return QORTransform::SourceChannels() + extra_; }

 private:
  uint32_t extra_;
};

// Transforms no class stands in for: gamut tests (until their table forms exist), mixers, a
// source with more channels than its space, and pairs outside the table.
TEST_F(Selection, OtherKindsComeBackUnchanged) {
  const uint32_t rgb = FourCC("RGB "), gray = FourCC("GRAY");
  QORRef<QORTransform> plain(new (engine) Shape(engine, kQORColorTransform, rgb, rgb));
  EXPECT_TRUE(IsOptimizable(plain.Get()));  // RGB to RGB always is
  struct {
    uint32_t kind, source, destination, extra;
  } cases[] = {
      {kQORGamutTest, rgb, gray, 0}, {kQORGamutTest, gray, gray, 0}, {kQORMixer, FourCC("XYZ "), FourCC("XYZ "), 0},
      {kQORColorTransform, rgb, rgb, 1}, {kQORColorTransform, gray, FourCC("2CLR"), 0},
  };
  for (const auto& c : cases) {
    QORRef<QORTransform> t(new (engine) Shape(engine, c.kind, c.source, c.destination, c.extra));
    EXPECT_FALSE(IsOptimizable(t.Get()));
    if (c.extra != 0) continue;  // the selection itself does not count channels
    QORRef<QORTransform> same(NewOptimizedTransform(t.Get(), 0));
    EXPECT_EQ(same.Get(), t.Get());
    EXPECT_EQ(t->ReferenceCount(), 2u);
  }
}

// CMYK to flat XYZ answering one colour for every pixel.
class FixedXYZ : public QORTransform {
 public:
  FixedXYZ(QORGlobals* engine, double x, double y, double z)
      : QORTransform(engine, nullptr, kQORColorTransform, FourCC("CMYK"), FourCC("XYZ "), 0, 1, 1),
        xyz_{Word(x), Word(y), Word(z)} {}
  void ApplyPixels(const void*, void* destination, uint32_t count, uint32_t, uint32_t) override {
    uint16_t* out = static_cast<uint16_t*>(destination);
    for (uint32_t i = 0; i < count; ++i) {
      out[4 * i] = 0;
      for (int k = 0; k < 3; ++k) out[4 * i + 1 + k] = xyz_[k];
    }
  }

 private:
  static uint16_t Word(double v) { return static_cast<uint16_t>(std::lround(v * 32768)); }
  uint16_t xyz_[3];
};

// Flat XYZ is relative to the white: the built-in flat profile maps its device white 1, 1, 1
// to the D50 connection white. Its components therefore go into L* undivided; dividing them
// by the D50 white again would push an a* of 125 past 128.
TEST_F(Selection, PrimariesAreJudgedInFlatXYZAsItStands) {
  const double y = 0.5, l = YToLStar(y);
  auto xFor = [&](double a) { return LStarToY(l + a / 4.310344827586207); };
  struct {
    double x, y, z;
    bool outside;
  } cases[] = {
      {1, 1, 1, false},            // the white
      {xFor(125), y, y, false},    // a* 125
      {xFor(-125), y, y, false},   // a* -125
      {xFor(135), y, y, true},     // a* 135
      {1.05, 1.05, 1.05, true},    // L* above 100
      {y, y, LStarToY(l - 130 / 1.7241379310344827), true},  // b* 130
  };
  for (const auto& c : cases) {
    QORRef<QORTransform> t(new (engine) FixedXYZ(engine, c.x, c.y, c.z));
    EXPECT_EQ(CMYKPrimariesOutsideLab(t.Get()), c.outside) << c.x << " " << c.y << " " << c.z;
    EXPECT_EQ(IsOptimizable(t.Get()), !c.outside);
  }
  // The flat profile's device white is the connection white: paper through it is 1, 1, 1.
  QORRef<QORTransform> press(Exact(kGSCMYK, "fXYZ", 1));
  ASSERT_NE(press.Get(), nullptr);
  const uint8_t paper[4] = {0, 0, 0, 0};
  alignas(8) uint16_t xyz[4];
  press->ApplyBuffer(paper, xyz, 1, QORPacking_cmyw, QORPacking_PXYZ, 0);
  for (int k = 1; k < 4; ++k) EXPECT_NEAR(xyz[k], 32768, 400) << k;
  EXPECT_FALSE(CMYKPrimariesOutsideLab(press.Get()));
}

}  // namespace
