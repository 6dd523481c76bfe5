// Which optimized class stands in for an exact transform: one table of rules by kind and
// spaces, each with up to two conditions; the first rule whose conditions hold names the
// class. IsOptimizable reads the same table without building, asking only the questions that
// cost nothing but a decomposition.
#include "optimized/optimized_selection.h"

#include <cstdint>
#include <optional>

#include "icc/color_spaces.h"
#include "icc/lstar.h"
#include "optimized/optimized_classes.h"
#include "optimized/optimized_gamut_tests.h"
#include "qor/fourcc.h"
#include "qor/packing.h"
#include "runtime/qor_ref.h"
#include "runtime/qor_work_buffers.h"
#include "transform/qor_transform.h"

namespace {

// Conditions a rule can set. The four decomposition needs do two jobs: when Holds evaluates one it
// also fills the union member that the row's maker then reads.
enum class Need : uint8_t {
  kNothing,
  kDestinationXYZ,
  kSourceXYZ,
  kOverRange,
  kInRange,
  kFloatCurvesMatrixCurves,
  kCurvesMatrixCurves,
  kCurvesMatrix,
  kMatrixCurves,
  kStandardLabToXYZ,
  kPrimariesInsideLab,  // asked by IsOptimizable only
};

// The decomposition a condition filled, for the class that copies it.
union Decomposition {
  // The members share storage, so filling one overwrites another. This works because a rule asks
  // for at most one decomposition and its maker reads that same member.
  QORMatrixCurvesBlock matrixCurves;
  QORCurvesMatrixBlock curvesMatrix;
  QORCurvesMatrixCurvesBlock curvesMatrixCurves;
  QORFloatCurvesMatrixCurvesBlock floatCurvesMatrixCurves;
};

// The decomposition record, made on the heap (the float one is about 48 KB) when a condition
// first asks for it.
class LazyRecord {
 public:
  // Allocates nothing, so a pair whose rules need no decomposition never pays for the buffer.
  explicit LazyRecord(QORGlobals* engine) : engine_(engine) {}
  // Later calls return the same storage, which is how the maker sees what Holds wrote. The
  // reference is valid only while this object lives.
  Decomposition& Get() {
    if (!buffer_) buffer_.emplace(engine_, sizeof(Decomposition));
    return *reinterpret_cast<Decomposition*>(buffer_->Data());
  }

 private:
  QORGlobals* engine_;
  std::optional<QORTempBuffer> buffer_;
};

using Maker = QORTransform* (*)(QORTransform* exact, uint8_t level, LazyRecord& record);

// One row of the selection. Both conditions must hold, and make is called only after Choose has
// returned the row in build mode, with the record its conditions filled.
struct Rule {
  uint32_t source, destination;
  Need first, second;
  Maker make;
};

// The blank that pads the three-letter codes is part of the value compared with the transform's
// spaces.
constexpr uint32_t kCMYK = FourCC("CMYK"), kLab = FourCC("Lab "), kRGB = FourCC("RGB "), kXYZ = FourCC("XYZ "),
                   kGray = FourCC("GRAY");
using N = Need;

// clang-format off
constexpr Rule kRules[] = {
  {kCMYK, kCMYK, N::kNothing, N::kNothing, [](QORTransform* t, uint8_t, LazyRecord&) { return NewOptimizedCMYKtoCMYK(t); }},
  {kCMYK, kLab, N::kNothing, N::kNothing, [](QORTransform* t, uint8_t, LazyRecord&) { return NewOptimizedCMYKtoLab(t); }},
  {kCMYK, kRGB, N::kNothing, N::kNothing, [](QORTransform* t, uint8_t l, LazyRecord&) { return NewOptimizedCMYKtoRGB(t, l); }},
  {kCMYK, kXYZ, N::kDestinationXYZ, N::kPrimariesInsideLab, [](QORTransform* t, uint8_t l, LazyRecord&) { return NewOptimizedCMYKtoXYZ(t, l); }},
  {kGray, kGray, N::kNothing, N::kNothing, [](QORTransform* t, uint8_t, LazyRecord&) { return NewOptimizedGrayToGray(t); }},
  {kGray, kXYZ, N::kNothing, N::kNothing, [](QORTransform* t, uint8_t, LazyRecord&) { return NewOptimizedGrayToXYZ(t); }},
  {kGray, kLab, N::kNothing, N::kNothing, [](QORTransform* t, uint8_t, LazyRecord&) { return NewOptimizedGrayTo32(t); }},
  {kGray, kRGB, N::kNothing, N::kNothing, [](QORTransform* t, uint8_t, LazyRecord&) { return NewOptimizedGrayTo32(t); }},
  {kGray, kCMYK, N::kNothing, N::kNothing, [](QORTransform* t, uint8_t, LazyRecord&) { return NewOptimizedGrayTo32(t); }},
  {kGray, FourCC("3CLR"), N::kNothing, N::kNothing, [](QORTransform* t, uint8_t, LazyRecord&) { return NewOptimizedGrayTo32(t); }},
  {kGray, FourCC("4CLR"), N::kNothing, N::kNothing, [](QORTransform* t, uint8_t, LazyRecord&) { return NewOptimizedGrayTo32(t); }},
  {kGray, FourCC("YCbr"), N::kNothing, N::kNothing, [](QORTransform* t, uint8_t, LazyRecord&) { return NewOptimizedGrayTo32(t); }},
  {kLab, kLab, N::kNothing, N::kNothing, [](QORTransform* t, uint8_t, LazyRecord&) { return NewOptimizedLabToLab(t); }},
  {kLab, kRGB, N::kNothing, N::kNothing, [](QORTransform* t, uint8_t l, LazyRecord&) { return NewOptimizedLabToRGB(t, l); }},
  {kLab, kXYZ, N::kDestinationXYZ, N::kStandardLabToXYZ, [](QORTransform* t, uint8_t, LazyRecord&) { return NewStandardLabToXYZ(t); }},
  {kLab, kXYZ, N::kDestinationXYZ, N::kNothing, [](QORTransform* t, uint8_t, LazyRecord&) { return NewOptimizedLabToXYZ(t); }},
  {kRGB, kCMYK, N::kNothing, N::kNothing, [](QORTransform* t, uint8_t, LazyRecord&) { return NewOptimizedRGBtoCMYK(t); }},
  {kRGB, kGray, N::kNothing, N::kNothing, [](QORTransform* t, uint8_t, LazyRecord&) { return NewOptimizedRGBtoGray(t); }},
  {kRGB, kLab, N::kNothing, N::kNothing, [](QORTransform* t, uint8_t, LazyRecord&) { return NewOptimizedRGBtoLab(t); }},
  {kRGB, kRGB, N::kOverRange, N::kFloatCurvesMatrixCurves, [](QORTransform* t, uint8_t, LazyRecord& d) { return NewOptimizedMatrixRGBtoRGBOverRange(t, d.Get().floatCurvesMatrixCurves); }},
  {kRGB, kRGB, N::kOverRange, N::kNothing, [](QORTransform* t, uint8_t l, LazyRecord&) { return NewOptimizedRGBtoRGBOverRange(t, l); }},
  {kRGB, kRGB, N::kInRange, N::kCurvesMatrixCurves, [](QORTransform* t, uint8_t, LazyRecord& d) { return NewOptimizedMatrixRGBtoRGB(t, d.Get().curvesMatrixCurves); }},
  {kRGB, kRGB, N::kInRange, N::kNothing, [](QORTransform* t, uint8_t l, LazyRecord&) { return NewOptimizedRGBtoRGB(t, l); }},
  {kRGB, kXYZ, N::kCurvesMatrix, N::kNothing, [](QORTransform* t, uint8_t, LazyRecord& d) { return NewOptimizedMatrixRGBtoXYZ(t, d.Get().curvesMatrix); }},
  {kRGB, kXYZ, N::kDestinationXYZ, N::kNothing, [](QORTransform* t, uint8_t l, LazyRecord&) { return NewOptimizedRGBtoXYZ(t, l); }},
  {kXYZ, kCMYK, N::kSourceXYZ, N::kNothing, [](QORTransform* t, uint8_t, LazyRecord&) { return NewOptimizedXYZtoCMYK(t); }},
  {kXYZ, kRGB, N::kMatrixCurves, N::kNothing, [](QORTransform* t, uint8_t, LazyRecord& d) { return NewOptimizedXYZtoMatrixRGB(t, d.Get().matrixCurves); }},
  {kXYZ, kRGB, N::kSourceXYZ, N::kNothing, [](QORTransform* t, uint8_t l, LazyRecord&) { return NewOptimizedXYZtoRGB(t, l); }},
};
// clang-format on

// Gamut tests: the table-driven form by source space.
struct GamutRule {
  // Only the source space is compared; the destination of a gamut test plays no part in the
  // choice.
  uint32_t source;
  QORTransform* (*make)(QORTransform* exact);
};

constexpr GamutRule kGamutRules[] = {
    {kCMYK, MakeOptimizedCMYKGamut},
    {kLab, MakeOptimizedLabGamut},
    {kRGB, MakeOptimizedRGBGamut},
};

// Null for a source space without a row, such as gray or XYZ: IsOptimizable then answers false and
// NewOptimizedTransform hands the transform back.
const GamutRule* ChooseGamut(QORTransform* t) {
  for (const GamutRule& rule : kGamutRules)
    if (rule.source == t->SourceSpace()) return &rule;
  return nullptr;
}

// kAsk answers whether some class would do without building one; kBuild has to find the exact row,
// so it evaluates the conditions that kAsk takes as given.
enum class Mode : uint8_t { kAsk, kBuild };

// Whether a condition holds. Asking treats the questions that only choose between two rows of
// the same pair as answered yes, and fills the record of a decomposition it must ask for.
bool Holds(Need need, QORTransform* t, Mode mode, LazyRecord& record) {
  const bool ask = mode == Mode::kAsk;
  switch (need) {
    case Need::kNothing: return true;
    case Need::kDestinationXYZ: return t->DestinationIsXYZ() != 0;
    case Need::kSourceXYZ: return t->SourceIsXYZ() != 0;
    // When asking, this and kInRange both hold, so an RGB to RGB transform matches its first row
    // whatever its range. When building, exactly one of the two holds and separates the over-range
    // rows from the others.
    case Need::kOverRange: return ask || t->IsOverRange();
    case Need::kInRange: return ask || !t->IsOverRange();
    case Need::kFloatCurvesMatrixCurves: return ask || t->GetFloatCurvesMatrixCurves(&record.Get().floatCurvesMatrixCurves);
    case Need::kCurvesMatrixCurves: return ask || t->GetCurvesMatrixCurves(&record.Get().curvesMatrixCurves);
    // This and kMatrixCurves are evaluated in both modes. Their answer decides more than the
    // class: a matrix transform is accepted here even if the XYZ row that follows for the same
    // spaces would refuse it.
    case Need::kCurvesMatrix: return t->GetCurvesMatrix(&record.Get().curvesMatrix);
    case Need::kMatrixCurves: return t->GetMatrixCurves(&record.Get().matrixCurves);
    case Need::kStandardLabToXYZ: return ask || IsStandardLabToXYZ(t);
    // The test converts six pixels, so it runs only when asking. It is the second condition of its
    // row, so it is reached only once the destination is known to be XYZ.
    case Need::kPrimariesInsideLab: return !ask || !CMYKPrimariesOutsideLab(t);
  }
  // Reached only by a value that is none of the enumerators; such a rule never matches.
  return false;
}

// The first rule for the transform's spaces whose conditions hold; null when none does.
const Rule* Choose(QORTransform* t, Mode mode, LazyRecord& record) {
  // Table order is the priority, so a special row must stand before the general row of the same
  // spaces. With the two Lab to XYZ rows swapped, the general one would win each time and the
  // standard class would never be built.
  for (const Rule& rule : kRules) {
    // Comparing the spaces first keeps the conditions, and the allocation they may cause, away
    // from rows that cannot apply.
    if (rule.source != t->SourceSpace() || rule.destination != t->DestinationSpace()) continue;
    // The second condition is evaluated only when the first holds, so building for an in-range RGB
    // transform never asks for the float decomposition.
    if (Holds(rule.first, t, mode, record) && Holds(rule.second, t, mode, record)) return &rule;
  }
  return nullptr;
}

}  // namespace

bool IsOptimizable(QORTransform* transform) {
  // The rules are keyed by space alone, so a transform whose channel count differs from that of
  // its source space is turned down before they are consulted.
  if (transform->SourceChannels() != ColorSpaceChannelCount(transform->SourceSpace())) return false;
  if (transform->Kind() == kQORGamutTest) return ChooseGamut(transform) != nullptr;
  // Mixers are never replaced.
  if (transform->Kind() != kQORColorTransform) return false;
  LazyRecord record(transform->Owner());
  // The record is local: a decomposition computed while asking is dropped on return and computed
  // again when the class is built.
  return Choose(transform, Mode::kAsk, record) != nullptr;
}

QORTransform* NewOptimizedTransform(QORTransform* transform, uint8_t level) {
  if (transform->Kind() == kQORGamutTest) {
    // Without a matching row control falls to the last line, as it does for any kind other than
    // these two.
    if (const GamutRule* rule = ChooseGamut(transform)) return rule->make(transform);
  } else if (transform->Kind() == kQORColorTransform) {
    // The record must outlive the maker call, because the matrix makers are passed references into
    // its buffer.
    LazyRecord record(transform->Owner());
    if (const Rule* rule = Choose(transform, Mode::kBuild, record)) return rule->make(transform, level, record);
  }
  // Nothing stands in, so the caller gets the same transform with a reference of its own to
  // release.
  return Referenced(transform);
}

bool CMYKPrimariesOutsideLab(QORTransform* transform) {
  if (transform->SourceSpace() != kCMYK || transform->DestinationSpace() != kXYZ) return false;
  // Three rows with one component at 255, then the three pairs; the fourth component stays 0.
  static constexpr uint8_t kPrimaries[6][4] = {{255, 0, 0, 0},   {0, 255, 0, 0},   {0, 0, 255, 0},
                                               {255, 255, 0, 0}, {255, 0, 255, 0}, {0, 255, 255, 0}};
  // Four words per pixel, of which the leading one is not read below.
  alignas(8) uint16_t xyz[6][4];
  transform->ApplyBuffer(kPrimaries, xyz, 6, QORPacking_cmyw, QORPacking_PXYZ, 0);
  for (const auto& p : xyz) {
    // Flat XYZ is relative to the white already (the flat profile's device white is 1, 1, 1),
    // so the components go into L* as they are.
    const double fx = YToLStar(p[1] / 32768.0);
    // 32768 stands for 1.0 in this packing. All three components go through the L* function, so fx
    // and fz are on the L* scale as well.
    const double L = YToLStar(p[2] / 32768.0);
    const double fz = YToLStar(p[3] / 32768.0);
    // The factors are 500 / 116 and 200 / 116: the usual a* and b* weights divided by the 116 of
    // the L* formula, whose offset of 16 cancels in the difference. With fx = 80 and L = 50, a is
    // 30 x 4.3103 = 129.3, which counts as outside.
    const double a = (fx - L) * 4.310344827586207;
    const double b = (L - fz) * 1.7241379310344827;
    // The limits themselves are still inside, and a single colour beyond one of them settles the
    // answer.
    if (L < 0 || L > 100 || a < -128 || a > 128 || b < -128 || b > 128) return true;
  }
  return false;
}
