// The over-range classes: the shaped float table and its paged lifecycle, the holder built
// from a float decomposition, the concatenation holder, and the run split they share.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <typeinfo>

#include "heap_engine.h"
#include "optimized/optimized_classes.h"
#include "optimized/optimized_matrix_over_range.h"
#include "optimized/optimized_over_range_concat.h"
#include "optimized/optimized_over_range_runs.h"
#include "optimized/optimized_over_range_table.h"
#include "optimized_matrix_fixture.h"
#include "transform/composite_transforms.h"
#include "transform/optimized_services.h"

namespace {

std::vector<float> FloatPixels(std::initializer_list<std::array<float, 3>> rgb) {
  std::vector<float> v;
  for (const auto& p : rgb) v.insert(v.end(), {0.0f, p[0], p[1], p[2]});
  return v;
}

// A probe that also records the apply context it was handed.
class ContextProbe : public FloatProbe {
 public:
  using FloatProbe::FloatProbe;
  void Apply(const BufferDescriptor* source, const BufferDescriptor* destination, uint32_t rows, uint32_t columns,
             uint8_t dither, QORApplyContext* context) override {
    contexts.push_back(context);
    FloatProbe::Apply(source, destination, rows, columns, dither, context);
  }
  std::vector<const QORApplyContext*> contexts;
};

// An over-range probe whose optimized form is a probe of the same pixels that is not
// over-range, as every optimized class is.
class OverRangeProbe : public FloatProbe {
 public:
  OverRangeProbe(QORGlobals* engine, float scale, float offset) : FloatProbe(engine, scale, offset), scale_(scale), offset_(offset) {}
  QORTransform* Optimize(uint8_t) override {
    optimized = new (Owner()) ContextProbe(Owner(), scale_, offset_);
    optimized->overRange = 0;
    return optimized;
  }
  ContextProbe* optimized = nullptr;

 private:
  float scale_, offset_;
};

class OverRangeRuns : public MatrixTest {};
class OptimizedRGBtoRGBOverRange : public MatrixTest {};
class OptimizedMatrixRGBtoRGBOverRange : public MatrixTest {};
class OptimizedRGBtoRGBOverRangeConcat : public MatrixTest {};

}  // namespace

TEST_F(OverRangeRuns, InRangeIsZeroToOneInclusiveAndNaNCountsAsIn) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> px = FloatPixels({{0, 0, 0},
                                             {1, 1, 1},
                                             {nan, 0.5f, 1},
                                             {-0.0001f, 0.5f, 0.5f},
                                             {0.5f, 1.0001f, 0.5f},
                                             {0.5f, 0.5f, -0.0f},
                                             {0.5f, 0.5f, 7}});
  const auto* p = reinterpret_cast<const uint8_t*>(px.data());
  EXPECT_EQ(CountInRange(p, 7, 256), 3u);
  EXPECT_EQ(CountInRange(p, 7, 2), 2u) << "at most the limit";
  EXPECT_EQ(CountOutOfRange(p, 7), 0u);
  EXPECT_EQ(CountOutOfRange(p + 3 * 16, 4), 2u);
  EXPECT_EQ(CountInRange(p + 5 * 16, 2, 256), 1u) << "-0 is not below 0";
  EXPECT_EQ(CountOutOfRange(p + 6 * 16, 1), 1u);
  std::vector<float> many(4 * 1000, 0.5f);
  const auto* m = reinterpret_cast<const uint8_t*>(many.data());
  uint32_t runs[8], n = 0;
  for (uint32_t done = 0; done < 1000; done += runs[n++]) runs[n] = CountInRange(m + done * 16, 1000 - done, 256);
  ASSERT_EQ(n, 4u);
  EXPECT_EQ(runs[0], 256u);
  EXPECT_EQ(runs[3], 232u);
}

TEST_F(OptimizedRGBtoRGBOverRange, ShaperPlacesMinusOneToSixOnThirtyTwoNodes) {
  const float expected[32] = {-1,     -2 / 3.f, -1 / 3.f, 0,      1 / 16.f,  2 / 16.f,  3 / 16.f,  4 / 16.f,
                              5 / 16.f, 6 / 16.f, 7 / 16.f, 8 / 16.f, 9 / 16.f, 10 / 16.f, 11 / 16.f, 12 / 16.f,
                              13 / 16.f, 14 / 16.f, 15 / 16.f, 1,   1.25f,     1.5f,      1.75f,     2,
                              2.5f,   3,        3.5f,     4,      4.5f,      5,         5.5f,      6};
  for (uint32_t k = 0; k < 32; ++k) EXPECT_NEAR(OverRangeNodeValue(k), expected[k], 2e-6) << k;
  EXPECT_EQ(OverRangeNodeValue(0), -1.0f) << "the first node samples -1 exactly";
  EXPECT_EQ(OverRangeNodeValue(31), 6.0f) << "the last node samples 6 exactly";
  EXPECT_EQ(kOverRangeShaper[0], 0.0f);
  EXPECT_EQ(kOverRangeShaper[2], 19.0f / 31.0f);
  EXPECT_EQ(kOverRangeShaper[7], 1.0f);
  EXPECT_EQ(kOverRangeShaper[8], 1.0f);
}

// An affine exact transform is reproduced by either interpolation within float rounding,
// inputs clamped to -1..6 first.
TEST_F(OptimizedRGBtoRGBOverRange, TableReproducesAnAffineTransformAtBothLevels) {
  QORRef<FloatProbe> exact(new (engine) FloatProbe(engine, 0.75f, -0.125f));
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> any(-2.0f, 8.0f);
  std::vector<float> in(4 * 4096);
  for (float& v : in) v = any(rng);
  for (uint8_t level : {0, 1}) {
    QORRef<QORTransform> t(NewOptimizedRGBtoRGBOverRange(exact.Get(), level));
    EXPECT_EQ(exact->ReferenceCount(), 1u) << "the table class holds nothing";
    EXPECT_EQ(exact->LoadCount(), 0u);
    EXPECT_EQ(exact->applies, int(32 * (level + 1))) << "one conversion per slice";
    EXPECT_FALSE(t->IsOverRange());
    EXPECT_EQ(t->nativeInputs[0], uint32_t(QORPacking_fRGB));
    EXPECT_EQ(t->nativeOutputs[0], uint32_t(QORPacking_fRGB));
    std::vector<float> out(in.size());
    t->ApplyBuffer(in.data(), out.data(), 4096, QORPacking_fRGB, QORPacking_fRGB, 0);
    for (size_t i = 0; i < in.size(); ++i) {
      if (i % 4 == 0) continue;
      const float x = std::min(std::max(in[i], -1.0f), 6.0f);
      ASSERT_NEAR(out[i], exact->Expected(x), 2e-5) << i << " level " << int(level);
    }
  }
}

// Load acquires the 32 pages for reading, a second Load nothing, the last Unload releases all;
// a fault at page k releases pages 0..k-1 and leaves the object unloaded and loadable.
TEST_F(OptimizedRGBtoRGBOverRange, PagesAreAcquiredOnLoadAndReleasedOnFailure) {
  QORRef<FloatProbe> exact(new (engine) FloatProbe(engine, 1, 0));
  host.scratchLog.clear();
  QORRef<QORTransform> t(NewOptimizedRGBtoRGBOverRange(exact.Get(), 0));
  ASSERT_FALSE(host.scratchLog.empty());
  EXPECT_EQ(host.scratchLog[0].kind, 'n');
  EXPECT_EQ(host.scratchLog[0].offset, kOverRangeBlockBytes);
  EXPECT_EQ(host.scratchLog[0].length, kOverRangePageBytes) << "the page is the granule";
  auto count = [&](char kind) {
    int n = 0;
    for (const auto& c : host.scratchLog) n += c.kind == kind;
    return n;
  };
  // Pages 0..pages-1, each once, for reading (in any order).
  auto checkPages = [&](char kind, int pages) {
    std::vector<uint64_t> offsets;
    for (const auto& c : host.scratchLog) {
      if (c.kind != kind) continue;
      offsets.push_back(c.offset);
      EXPECT_EQ(c.length, kOverRangePageBytes);
      EXPECT_EQ(c.forWrite, 0);
    }
    std::sort(offsets.begin(), offsets.end());
    ASSERT_EQ(offsets.size(), size_t(pages)) << kind;
    for (int k = 0; k < pages; ++k) EXPECT_EQ(offsets[k], uint64_t(k) * kOverRangePageBytes) << kind;
  };
  host.scratchLog.clear();
  t->Load();
  t->Load();
  checkPages('a', 32);
  t->Unload();
  EXPECT_EQ(count('r'), 0);
  t->Unload();
  checkPages('r', 32);
  for (uint64_t k : {1, 2, 17, 32}) {
    host.scratchLog.clear();
    FailScratchAccess(k);
    EXPECT_EQ(CodeOf([&] { t->Load(); }), uint32_t(kAccessFault)) << k;
    EXPECT_EQ(t->LoadCount(), 0u);
    checkPages('r', int(k - 1));  // the pages before the fault
    host.scratchLog.clear();
    t->Load();
    checkPages('a', 32);
    t->Unload();
    checkPages('r', 32);
  }
}

// Every failure while the table is built (allocation, scratch page, the exact transform's
// load or apply) is passed on and leaves the exact transform as it was.
TEST_F(OptimizedRGBtoRGBOverRange, FailedBuildsLeaveTheExactTransformAsItWas) {
  QORRef<FloatProbe> exact(new (engine) FloatProbe(engine, 1, 0));
  auto expectUnchanged = [&](const char* what, uint64_t n) {
    EXPECT_EQ(exact->ReferenceCount(), 1u) << what << n;
    EXPECT_EQ(exact->LoadCount(), 0u) << what << n;
    EXPECT_EQ(host.liveScratchBlocks, 0u) << what << n;
  };
  const uint64_t baseBlocks = host.allocator.liveBlocks;
  bool built = false;
  for (uint64_t n = 1; !built; ++n) {
    host.FailAllocation(n);
    try {
      QORRef<QORTransform> t(NewOptimizedRGBtoRGBOverRange(exact.Get(), 1));
      built = true;
    } catch (const QORException& e) {
      EXPECT_EQ(e.Code(), QOR_ERR_MEMF) << n;
    }
    expectUnchanged("allocation ", n);
    EXPECT_EQ(host.allocator.liveBlocks, baseBlocks) << n;
  }
  host.FailAllocation(0);
  built = false;
  for (uint64_t n = 1; !built; ++n) {
    FailScratchAccess(n);
    try {
      QORRef<QORTransform> t(NewOptimizedRGBtoRGBOverRange(exact.Get(), 1));
      built = true;
      EXPECT_EQ(n, 33u) << "one write lock per page";
    } catch (const QORException& e) {
      EXPECT_EQ(e.Code(), uint32_t(kAccessFault)) << n;
    }
    expectUnchanged("scratch access ", n);
  }
  FailScratchAccess(0);
  host.scratchNewResult = int32_t(QOR_ERR_SCRF);
  EXPECT_EQ(CodeOf([&] { QORRef<QORTransform> t(NewOptimizedRGBtoRGBOverRange(exact.Get(), 0)); }), QOR_ERR_SCRF);
  expectUnchanged("scratch new", 0);
  host.scratchNewResult = 0;
  exact->failApply = true;
  EXPECT_EQ(CodeOf([&] { QORRef<QORTransform> t(NewOptimizedRGBtoRGBOverRange(exact.Get(), 0)); }), QOR_ERR_PARM);
  expectUnchanged("apply", 0);
  exact->failApply = false;
  exact->failOnLoadAt = exact->onLoads + 1;
  EXPECT_EQ(CodeOf([&] { QORRef<QORTransform> t(NewOptimizedRGBtoRGBOverRange(exact.Get(), 0)); }), QOR_ERR_MEMF);
  expectUnchanged("load", 0);
  EXPECT_EQ(exact->onLoads - 1, exact->onUnloads);
}

// Against the exact over-range transform between real profiles. Inside 0..1 the cells are
// 1/16 wide; beyond they widen to 1/4 and 1/2, and an output near 0 under a 1/2.2 power
// (a mixture of large and negative inputs) then moves a quarter of full scale within a cell.
TEST_F(OptimizedRGBtoRGBOverRange, FollowsTheExactOverRangeTransform) {
  QORRef<QORTransform> exact(ExactBetween(System("colord/sRGB.icc"), System("colord/WideGamutRGB.icc"), true));
  ASSERT_NE(exact.Get(), nullptr);
  ASSERT_TRUE(exact->IsOverRange());
  struct Region {
    float from, step;
    double largest, mean;
  } regions[] = {{0.0f, 1 / 20.0f, 0.02, 0.002}, {-0.5f, 1 / 8.0f, 0.3, 0.015}};
  for (const Region& r : regions) {
    std::vector<float> in;
    for (int i = 0; i <= 20; ++i)
      for (int j = 0; j <= 20; ++j)
        for (int k = 0; k <= 20; ++k) in.insert(in.end(), {0.0f, r.from + i * r.step, r.from + j * r.step, r.from + k * r.step});
    const uint32_t count = uint32_t(in.size() / 4);
    std::vector<float> want(in.size());
    exact->ApplyBuffer(in.data(), want.data(), count, QORPacking_fRGB, QORPacking_fRGB, 0);
    for (uint8_t level : {0, 1}) {
      QORRef<QORTransform> t(NewOptimizedRGBtoRGBOverRange(exact.Get(), level));
      std::vector<float> got(in.size());
      t->ApplyBuffer(in.data(), got.data(), count, QORPacking_fRGB, QORPacking_fRGB, 0);
      const Difference e = Compare(got, want, 4);
      EXPECT_LE(e.largest, r.largest) << r.from << " level " << int(level);
      EXPECT_LE(e.mean, r.mean) << r.from << " level " << int(level);
    }
  }
}

// The holder from a float decomposition: out-of-range pixels are the exact transform's own
// float results, in-range ones multiples of 1/255 from the level-1 table.
TEST_F(OptimizedMatrixRGBtoRGBOverRange, SplitsPixelsBetweenTheExactTransformAndTheTable) {
  QORRef<QORTransform> exact(ExactBetween(System("colord/sRGB.icc"), System("colord/AdobeRGB1998.icc"), true));
  ASSERT_NE(exact.Get(), nullptr);
  auto block = std::make_unique<QORFloatCurvesMatrixCurvesBlock>();
  ASSERT_TRUE(exact->GetFloatCurvesMatrixCurves(block.get()));
  QORRef<QOROptimizedMatrixRGBtoRGBOverRange> t(static_cast<QOROptimizedMatrixRGBtoRGBOverRange*>(
      NewOptimizedMatrixRGBtoRGBOverRange(exact.Get(), *block)));
  EXPECT_FALSE(t->IsOverRange());
  EXPECT_EQ(t->nativeInputs[0], uint32_t(QORPacking_fRGB));
  EXPECT_EQ(t->nativeOutputs[0], uint32_t(QORPacking_fRGB));
  EXPECT_EQ(t->Exact(), exact.Get());
  EXPECT_EQ(std::memcmp(&t->Block(), block.get(), sizeof *block), 0) << "the record is copied whole";
  ASSERT_TRUE(t->InRange()->IsNativeInput(QORPacking_prgb) && t->InRange()->IsNativeOutput(QORPacking_prgb));
  EXPECT_EQ(exact->ReferenceCount(), 2u);
  EXPECT_EQ(exact->LoadCount(), 1u) << "held transforms stay loaded";
  EXPECT_EQ(t->InRange()->LoadCount(), 1u);

  // A count of 0 allocates nothing.
  const uint64_t allocations = host.allocator.allocations;
  t->ApplyPixels(nullptr, nullptr, 0, QORPacking_fRGB, QORPacking_fRGB);
  EXPECT_EQ(host.allocator.allocations, allocations);

  // Out-of-range pixels, alone and alternating with in-range ones.
  const std::vector<float> outside = FloatPixels({{-0.0001f, 0.5f, 0.5f}, {1.0001f, 0, 0}, {2, -1, 3}});
  std::vector<float> want(outside.size()), got(outside.size());
  exact->ApplyBuffer(outside.data(), want.data(), 3, QORPacking_fRGB, QORPacking_fRGB, 0);
  t->ApplyBuffer(outside.data(), got.data(), 3, QORPacking_fRGB, QORPacking_fRGB, 0);
  for (int p = 0; p < 3; ++p)
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(got[4 * p + k], want[4 * p + k]) << p;

  std::vector<float> mixed;
  for (int i = 0; i < 600; ++i) {
    const float v = (i % 2) ? 0.25f + i / 2400.0f : -0.25f - i / 600.0f;
    mixed.insert(mixed.end(), {0.0f, v, 0.5f, (i % 3) / 2.0f});
  }
  std::vector<float> whole(mixed.size()), single(mixed.size());
  const uint64_t before = host.allocator.allocations;
  t->ApplyBuffer(mixed.data(), whole.data(), 600, QORPacking_fRGB, QORPacking_fRGB, 0);
  EXPECT_LE(host.allocator.allocations - before, 1u) << "one staging buffer per call";
  for (int i = 0; i < 600; ++i)
    t->ApplyBuffer(&mixed[4 * i], &single[4 * i], 1, QORPacking_fRGB, QORPacking_fRGB, 0);
  for (size_t i = 0; i < mixed.size(); ++i) {
    if (i % 4 == 0) continue;
    EXPECT_EQ(whole[i], single[i]) << i;
    if ((i / 4) % 2) {
      EXPECT_NEAR(whole[i] * 255.0f, std::round(whole[i] * 255.0f), 1e-3) << i;
    }
  }
  // A long in-range run goes through the bounded staging in pieces.
  std::vector<float> inside(4 * 5000, 0.375f), fast(inside.size());
  const uint64_t start = host.allocator.allocations;
  t->ApplyBuffer(inside.data(), fast.data(), 5000, QORPacking_fRGB, QORPacking_fRGB, 0);
  EXPECT_EQ(host.allocator.allocations - start, 1u);
}

// Releasing the holder releases both held transforms once; after DropReferences nothing
// is released twice.
TEST_F(OptimizedMatrixRGBtoRGBOverRange, HeldTransformsAreReleasedOnce) {
  QORRef<FloatProbe> exact(new (engine) FloatProbe(engine, 1, 0));
  QORFloatCurvesMatrixCurvesBlock* block = new QORFloatCurvesMatrixCurvesBlock{};
  {
    QORRef<QORTransform> t(NewOptimizedMatrixRGBtoRGBOverRange(exact.Get(), *block));
    EXPECT_GT(exact->ReferenceCount(), 1u);
    EXPECT_GT(exact->LoadCount(), 0u);
  }
  EXPECT_EQ(exact->ReferenceCount(), 1u);
  EXPECT_EQ(exact->LoadCount(), 0u);
  {
    QORRef<QORTransform> t(NewOptimizedMatrixRGBtoRGBOverRange(exact.Get(), *block));
    t->DropReferences();
    EXPECT_EQ(exact->ReferenceCount(), 1u);
    EXPECT_EQ(exact->LoadCount(), 0u);
    t->DropReferences();
  }
  EXPECT_EQ(exact->ReferenceCount(), 1u);
  EXPECT_EQ(exact->LoadCount(), 0u);
  delete block;
}

// A failure at any allocation, scratch page or load while the holder is built leaves the
// exact transform's references and loads as they were; a transform the half-built holder
// never loaded is not unloaded (the caller's own load survives).
TEST_F(OptimizedMatrixRGBtoRGBOverRange, FailedConstructionLeavesTheExactTransformAsItWas) {
  QORRef<FloatProbe> exact(new (engine) FloatProbe(engine, 1, 0));
  auto block = std::make_unique<QORFloatCurvesMatrixCurvesBlock>();
  auto attempt = [&]() -> bool {
    try {
      QORRef<QORTransform> t(NewOptimizedMatrixRGBtoRGBOverRange(exact.Get(), *block));
      return true;
    } catch (const QORException&) {
      return false;
    }
  };
  for (bool callerLoaded : {true, false}) {
    if (callerLoaded) exact->Load();
    const uint32_t loads = exact->LoadCount();
    bool built = false;
    for (uint64_t n = 1; !built; ++n) {
      host.FailAllocation(n);
      built = attempt();
      EXPECT_EQ(exact->ReferenceCount(), 1u) << n;
      EXPECT_EQ(exact->LoadCount(), loads) << n;
    }
    host.FailAllocation(0);
    built = false;
    for (uint64_t n = 1; !built; ++n) {
      FailScratchAccess(n);
      built = attempt();
      EXPECT_EQ(exact->ReferenceCount(), 1u) << n;
      EXPECT_EQ(exact->LoadCount(), loads) << n;
    }
    FailScratchAccess(0);
    if (!callerLoaded) {
      built = false;
      for (int k = 1; !built; ++k) {
        exact->failOnLoadAt = exact->onLoads + k;
        const int open = exact->onLoads - exact->onUnloads;
        built = attempt();
        EXPECT_EQ(exact->ReferenceCount(), 1u) << k;
        EXPECT_EQ(exact->LoadCount(), 0u) << k;
        EXPECT_EQ(exact->onLoads - exact->onUnloads, open + (built ? 0 : 1)) << "only the failed load is open";
      }
      exact->failOnLoadAt = 0;
    }
    if (callerLoaded) exact->Unload();
  }
  EXPECT_EQ(exact->LoadCount(), 0u);
}

// The concatenation holder over two probes: out-of-range pixels through the exact
// concatenation of the parts' optimized forms, with a context of the holder's own; in-range
// ones through the 8-bit table of that concatenation. A load of the holder loads both again.
TEST_F(OptimizedRGBtoRGBOverRangeConcat, SplitsPixelsBetweenTheExactConcatenationAndTheTable) {
  QORRef<OverRangeProbe> first(new (engine) OverRangeProbe(engine, 0.5f, 0.25f));
  QORRef<FloatProbe> second(new (engine) FloatProbe(engine, 1.0f, 0.0f));
  second->overRange = 0;
  QORRef<QOROptimizedRGBtoRGBOverRangeConcat> t(static_cast<QOROptimizedRGBtoRGBOverRangeConcat*>(
      NewOptimizedRGBtoRGBOverRangeConcat(engine, first.Get(), second.Get(), 0)));
  EXPECT_EQ(t->nativeInputs[0], uint32_t(QORPacking_fRGB));
  EXPECT_EQ(t->nativeOutputs[0], uint32_t(QORPacking_prgb));
  EXPECT_FALSE(t->IsOverRange());
  ContextProbe* a = first->optimized;
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(first->ReferenceCount(), 1u) << "the holder keeps the parts' optimized forms only";
  EXPECT_EQ(a->ReferenceCount(), 1u);
  EXPECT_EQ(second->ReferenceCount(), 2u);
  ASSERT_TRUE(t->Fast()->IsNativeInput(QORPacking_prgb) && t->Fast()->IsNativeOutput(QORPacking_prgb));
  EXPECT_EQ(t->Exact()->LoadCount(), 1u);
  EXPECT_EQ(t->Fast()->LoadCount(), 1u);
  EXPECT_EQ(a->LoadCount(), 1u) << "held and loaded through the concatenation";
  t->Load();
  EXPECT_EQ(t->Exact()->LoadCount(), 2u);
  EXPECT_EQ(t->Fast()->LoadCount(), 2u);
  EXPECT_EQ(a->LoadCount(), 1u);

  // 1.5 and -1 are outside: 0.5 x + 0.25 gives 1.0 and -0.25, clamped to 255 and 0. Then two
  // inside: 0.25, 0.5 and 0.75 of full scale from the table.
  const std::vector<float> pixels =
      FloatPixels({{1.5f, -1.0f, 2.0f}, {-0.5f, 0.5f, 3.0f}, {0, 0.5f, 1}, {1, 0.5f, 0}});
  uint8_t out[16] = {};
  const uint32_t counter = engine->ApplyContext().ditherState;
  a->contexts.clear();  // the table build sampled through it
  t->ApplyPixels(pixels.data(), out, 4, QORPacking_fRGB, QORPacking_prgb);
  const uint8_t expected[16] = {0, 255, 0, 255, 0, 0, 128, 255, 0, 64, 128, 191, 0, 191, 128, 64};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(out[i], expected[i], i < 8 ? 0 : 1) << i;
  EXPECT_EQ(a->contexts.size(), 1u) << "one run of two out-of-range pixels";
  for (const QORApplyContext* c : a->contexts) EXPECT_NE(c, &engine->ApplyContext());
  EXPECT_EQ(engine->ApplyContext().ditherState, counter) << "the engine's context is not touched";
  t->Unload();
  EXPECT_EQ(t->Exact()->LoadCount(), 1u);

  // A count of 0 still takes and returns the staging buffer; a refused one fails first.
  const uint64_t before = host.allocator.allocations;
  t->ApplyPixels(nullptr, nullptr, 0, QORPacking_fRGB, QORPacking_prgb);
  EXPECT_EQ(host.allocator.allocations - before, 1u);
  host.FailAllocation(1);
  std::memset(out, 7, sizeof out);
  EXPECT_EQ(CodeOf([&] { t->ApplyPixels(pixels.data(), out, 4, QORPacking_fRGB, QORPacking_prgb); }), QOR_ERR_MEMF);
  EXPECT_EQ(out[1], 7) << "nothing written";
  host.FailAllocation(0);

  // 1000 in-range pixels are four fast runs; each equals the pixel alone.
  std::vector<float> many;
  for (int i = 0; i < 1000; ++i) many.insert(many.end(), {0.0f, (i % 256) / 255.0f, 0.5f, 1.0f - (i % 7) / 7.0f});
  std::vector<uint8_t> whole(4000), single(4000);
  t->Load();
  t->ApplyPixels(many.data(), whole.data(), 1000, QORPacking_fRGB, QORPacking_prgb);
  for (int i = 0; i < 1000; ++i) t->ApplyPixels(&many[4 * i], &single[4 * i], 1, QORPacking_fRGB, QORPacking_prgb);
  t->Unload();
  EXPECT_EQ(whole, single);
  EXPECT_EQ(a->contexts.size(), 1u) << "no in-range pixel reaches the exact concatenation";

  // The shader is the fast transform's, whatever it answers.
  auto family = [](QORTransform* x, uint32_t language) {
    uint32_t f = 0;
    const uint32_t code = CodeOf([&] { f = x->ShaderFamily(language); });
    return std::pair<uint32_t, uint32_t>(code, f);
  };
  for (uint32_t language : {FourCC("safs"), FourCC("shfs")}) EXPECT_EQ(family(t.Get(), language), family(t->Fast(), language));
}

// A concatenation whose first part alone is over-range optimizes into the holder; its pixels
// stay near the concatenation's own, and eight threads applying it at once get what one does.
// The engine runs over the C heap: the holder's staging asks the host for an allocator that
// may be called from any thread, which the counting test host is not.
TEST(ThreadedOverRangeConcat, ConcatenationOptimizesIntoTheHolderAndAppliesFromManyThreads) {
  EnsureKernelTable();
  QORGlobals* heap = NewHeapEngine();
  auto open = [&](const char* name) {
    std::ifstream in(std::string("/usr/share/color/icc/colord/") + name, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    return bytes.empty() ? nullptr : MakeRAMMemoryProfile(heap, bytes.data(), uint32_t(bytes.size()));
  };
  {
    QORRef<QORProfile> srgb(open("sRGB.icc")), adobe(open("AdobeRGB1998.icc")), wide(open("WideGamutRGB.icc"));
    ASSERT_TRUE(srgb.Get() && adobe.Get() && wide.Get());
    QORTransformFlags overRange = kQORProbeFlags;
    overRange.ovrn = 1;
    QORRef<QORTransform> first(MakeTransformFromProfiles(srgb.Get(), adobe.Get(), 1, 0, overRange, 0, 0, 0));
    QORRef<QORTransform> second(MakeTransformFromProfiles(adobe.Get(), wide.Get(), 1, 0, kQORProbeFlags, 0, 0, 0));
    ASSERT_TRUE(first->IsOverRange());
    ASSERT_FALSE(second->IsOverRange());
    QORRef<QORTransform> both(MakeConcatTransform(first.Get(), second.Get()));
    QORRef<QORTransform> t(both->Optimize(1));
    const QORTransform& made = *t.Get();
    ASSERT_EQ(typeid(made), typeid(QOROptimizedRGBtoRGBOverRangeConcat));
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> any(-0.25f, 1.25f);
    constexpr uint32_t kPixels = 20000;
    std::vector<float> in(4 * kPixels);
    for (size_t i = 0; i < in.size(); ++i) {
      const float v = any(rng);
      in[i] = (i % 4 == 0) ? 0.0f : ((i / 8) % 3 ? std::min(std::max(v, 0.0f), 1.0f) : v);
    }
    std::vector<uint8_t> want(4 * kPixels), got(4 * kPixels);
    both->ApplyBuffer(in.data(), want.data(), kPixels, QORPacking_fRGB, QORPacking_prgb, 0);
    t->ApplyBuffer(in.data(), got.data(), kPixels, QORPacking_fRGB, QORPacking_prgb, 0);
    // In range, the input is rounded to 8 bits for a table sampled from the parts' optimized
    // forms, whose first part already rounds its in-range results to 8 bits.
    const Difference e = Compare(got, want, 4);
    EXPECT_LE(e.largest, 6);
    EXPECT_LE(e.mean, 0.35);
    std::vector<std::vector<uint8_t>> outs(8, std::vector<uint8_t>(4 * kPixels));
    std::vector<std::thread> threads;
    for (auto& out : outs)
      threads.emplace_back([&] { t->ApplyBuffer(in.data(), out.data(), kPixels, QORPacking_fRGB, QORPacking_prgb, 0); });
    for (auto& th : threads) th.join();
    for (const auto& out : outs) EXPECT_EQ(out, got);
  }
  EXPECT_EQ(heap->FirstPooled(), nullptr);
  delete heap;
}

// Failures while the holder is built give the parts back as they were: references, loads,
// and a caller's own load that the holder must not take away.
TEST_F(OptimizedRGBtoRGBOverRangeConcat, FailedConstructionLeavesThePartsAsTheyWere) {
  QORRef<FloatProbe> first(new (engine) FloatProbe(engine, 0.5f, 0.25f));
  QORRef<FloatProbe> second(new (engine) FloatProbe(engine, 1.0f, 0.0f));
  second->overRange = 0;
  auto attempt = [&]() -> bool {
    try {
      QORRef<QORTransform> t(NewOptimizedRGBtoRGBOverRangeConcat(engine, first.Get(), second.Get(), 1));
      return true;
    } catch (const QORException&) {
      return false;
    }
  };
  auto expectAsBefore = [&](uint32_t loads, const char* what, uint64_t n) {
    for (FloatProbe* p : {first.Get(), second.Get()}) {
      EXPECT_EQ(p->ReferenceCount(), 1u) << what << n;
      EXPECT_EQ(p->LoadCount(), loads) << what << n;
    }
    EXPECT_EQ(engine->FirstPooled(), static_cast<QORPooled*>(second.Get())) << "nothing left behind";
  };
  first->Load();
  second->Load();
  bool built = false;
  for (uint64_t n = 1; !built; ++n) {
    host.FailAllocation(n);
    built = attempt();
    expectAsBefore(1, "allocation ", n);
  }
  host.FailAllocation(0);
  built = false;
  for (uint64_t n = 1; !built; ++n) {
    FailScratchAccess(n);
    built = attempt();
    expectAsBefore(1, "scratch access ", n);
  }
  FailScratchAccess(0);
  first->Unload();
  second->Unload();
  for (FloatProbe* p : {first.Get(), second.Get()}) {
    built = false;
    for (int k = 1; !built; ++k) {
      p->failOnLoadAt = p->onLoads + k;
      const int open = first->onLoads - first->onUnloads;
      built = attempt();
      expectAsBefore(0, "load ", k);
      EXPECT_EQ(first->onLoads - first->onUnloads, open + (!built && p == first.Get() ? 1 : 0))
          << "a failure of the second part's load unloads the first again";
    }
    p->failOnLoadAt = 0;
  }
}

// DropReferences releases both held transforms; the destructor then releases nothing twice.
TEST_F(OptimizedRGBtoRGBOverRangeConcat, ReleasingTheHolderReleasesBothHeldTransformsOnce) {
  QORRef<FloatProbe> first(new (engine) FloatProbe(engine, 0.5f, 0.25f));
  QORRef<FloatProbe> second(new (engine) FloatProbe(engine, 1.0f, 0.0f));
  second->overRange = 0;
  {
    QORRef<QORTransform> t(NewOptimizedRGBtoRGBOverRangeConcat(engine, first.Get(), second.Get(), 0));
    t->DropReferences();
    EXPECT_EQ(first->ReferenceCount(), 1u);
    EXPECT_EQ(first->LoadCount(), 0u);
    t->DropReferences();
  }
  {
    QORRef<QORTransform> t(NewOptimizedRGBtoRGBOverRangeConcat(engine, first.Get(), second.Get(), 0));
  }
  for (FloatProbe* p : {first.Get(), second.Get()}) {
    EXPECT_EQ(p->ReferenceCount(), 1u);
    EXPECT_EQ(p->LoadCount(), 0u);
    EXPECT_EQ(p->onLoads, p->onUnloads);
  }
}
