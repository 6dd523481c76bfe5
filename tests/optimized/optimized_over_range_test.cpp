// The over-range classes: the shaped float table and its paged lifecycle, the holder built
// from a float decomposition, the concatenation holder, and the run split they share.

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <random>

#include "optimized/optimized_classes.h"
#include "optimized/optimized_matrix_over_range.h"
#include "optimized/optimized_over_range_concat.h"
#include "optimized/optimized_over_range_runs.h"
#include "optimized/optimized_over_range_table.h"
#include "optimized_matrix_fixture.h"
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

// Whether the held 8-bit fast path is a real table form (not a stand-in for it that is the
// exact transform itself), so that its 'prgb' results can be checked.
bool HasFastForm(QORTransform* fast, QORTransform* exact) {
  return fast != exact && fast->IsNativeInput(QORPacking_prgb) && fast->IsNativeOutput(QORPacking_prgb);
}

}  // namespace

TEST(OverRangeRuns, InRangeIsZeroToOneInclusiveAndNaNCountsAsIn) {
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

TEST(OptimizedRGBtoRGBOverRange, ShaperPlacesMinusOneToSixOnThirtyTwoNodes) {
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
TEST(OptimizedRGBtoRGBOverRange, TableReproducesAnAffineTransformAtBothLevels) {
  OptimizedEngine engine;
  QORRef<FloatProbe> exact(new (engine.engine) FloatProbe(engine, 0.75f, -0.125f));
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
TEST(OptimizedRGBtoRGBOverRange, PagesAreAcquiredOnLoadAndReleasedOnFailure) {
  OptimizedEngine engine;
  QORRef<FloatProbe> exact(new (engine.engine) FloatProbe(engine, 1, 0));
  engine.host.scratchLog.clear();
  QORRef<QORTransform> t(NewOptimizedRGBtoRGBOverRange(exact.Get(), 0));
  ASSERT_FALSE(engine.host.scratchLog.empty());
  EXPECT_EQ(engine.host.scratchLog[0].kind, 'n');
  EXPECT_EQ(engine.host.scratchLog[0].offset, kOverRangeBlockBytes);
  EXPECT_EQ(engine.host.scratchLog[0].length, kOverRangePageBytes) << "the page is the granule";
  auto count = [&](char kind) {
    int n = 0;
    for (const auto& c : engine.host.scratchLog) n += c.kind == kind;
    return n;
  };
  auto checkPages = [&](char kind, int pages) {
    int k = 0;
    for (const auto& c : engine.host.scratchLog) {
      if (c.kind != kind) continue;
      EXPECT_EQ(c.offset, uint64_t(k) * kOverRangePageBytes);
      EXPECT_EQ(c.length, kOverRangePageBytes);
      EXPECT_EQ(c.forWrite, 0);
      ++k;
    }
    EXPECT_EQ(k, pages) << kind;
  };
  engine.host.scratchLog.clear();
  t->Load();
  t->Load();
  checkPages('a', 32);
  t->Unload();
  EXPECT_EQ(count('r'), 0);
  t->Unload();
  checkPages('r', 32);
  for (uint64_t k : {1, 2, 17, 32}) {
    engine.host.scratchLog.clear();
    FailScratchAccess(k);
    EXPECT_EQ(CodeOf([&] { t->Load(); }), uint32_t(kAccessFault)) << k;
    EXPECT_EQ(t->LoadCount(), 0u);
    EXPECT_EQ(count('r'), int(k - 1)) << "pages before the fault are released";
    checkPages('r', int(k - 1));
    engine.host.scratchLog.clear();
    t->Load();
    checkPages('a', 32);
    t->Unload();
    checkPages('r', 32);
  }
}

// Every failure while the table is built (allocation, scratch page, the exact transform's
// load or apply) is passed on and leaves the exact transform as it was.
TEST(OptimizedRGBtoRGBOverRange, FailedBuildsLeaveTheExactTransformAsItWas) {
  OptimizedEngine engine;
  QORRef<FloatProbe> exact(new (engine.engine) FloatProbe(engine, 1, 0));
  auto expectUnchanged = [&](const char* what, uint64_t n) {
    EXPECT_EQ(exact->ReferenceCount(), 1u) << what << n;
    EXPECT_EQ(exact->LoadCount(), 0u) << what << n;
    EXPECT_EQ(engine.host.liveScratchBlocks, 0u) << what << n;
  };
  const uint64_t baseBlocks = engine.host.allocator.liveBlocks;
  bool built = false;
  for (uint64_t n = 1; !built; ++n) {
    engine.host.FailAllocation(n);
    try {
      QORRef<QORTransform> t(NewOptimizedRGBtoRGBOverRange(exact.Get(), 1));
      built = true;
    } catch (const QORException& e) {
      EXPECT_EQ(e.Code(), QOR_ERR_MEMF) << n;
    }
    expectUnchanged("allocation ", n);
    EXPECT_EQ(engine.host.allocator.liveBlocks, baseBlocks) << n;
  }
  engine.host.FailAllocation(0);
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
  engine.host.scratchNewResult = int32_t(QOR_ERR_SCRF);
  EXPECT_EQ(CodeOf([&] { QORRef<QORTransform> t(NewOptimizedRGBtoRGBOverRange(exact.Get(), 0)); }), QOR_ERR_SCRF);
  expectUnchanged("scratch new", 0);
  engine.host.scratchNewResult = 0;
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
TEST(OptimizedRGBtoRGBOverRange, FollowsTheExactOverRangeTransform) {
  OptimizedEngine engine;
  QORRef<QORProfile> s(OpenProfile(engine, SystemProfile("colord/sRGB.icc")));
  QORRef<QORProfile> d(OpenProfile(engine, SystemProfile("colord/WideGamutRGB.icc")));
  ASSERT_TRUE(s.Get() && d.Get());
  QORRef<QORTransform> exact(ExactTransform(s.Get(), d.Get(), true));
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
TEST(OptimizedMatrixRGBtoRGBOverRange, SplitsPixelsBetweenTheExactTransformAndTheTable) {
  OptimizedEngine engine;
  QORRef<QORProfile> s(OpenProfile(engine, SystemProfile("colord/sRGB.icc")));
  QORRef<QORProfile> d(OpenProfile(engine, SystemProfile("colord/AdobeRGB1998.icc")));
  ASSERT_TRUE(s.Get() && d.Get());
  QORRef<QORTransform> exact(ExactTransform(s.Get(), d.Get(), true));
  auto block = std::make_unique<QORFloatCurvesMatrixCurvesBlock>();
  ASSERT_TRUE(exact->GetFloatCurvesMatrixCurves(block.get()));
  QORRef<QOROptimizedMatrixRGBtoRGBOverRange> t(static_cast<QOROptimizedMatrixRGBtoRGBOverRange*>(
      NewOptimizedMatrixRGBtoRGBOverRange(exact.Get(), *block)));
  EXPECT_FALSE(t->IsOverRange());
  EXPECT_EQ(t->nativeInputs[0], uint32_t(QORPacking_fRGB));
  EXPECT_EQ(t->nativeOutputs[0], uint32_t(QORPacking_fRGB));
  EXPECT_EQ(t->Exact(), exact.Get());
  EXPECT_EQ(std::memcmp(&t->Block(), block.get(), sizeof *block), 0) << "the record is copied whole";
  const bool fastForm = HasFastForm(t->InRange(), exact.Get());
  EXPECT_EQ(exact->ReferenceCount(), fastForm ? 2u : 3u);
  EXPECT_EQ(exact->LoadCount(), fastForm ? 1u : 2u) << "held transforms stay loaded";
  if (fastForm) {
    EXPECT_EQ(t->InRange()->LoadCount(), 1u);
  }

  // A count of 0 allocates nothing.
  const uint64_t allocations = engine.host.allocator.allocations;
  t->ApplyPixels(nullptr, nullptr, 0, QORPacking_fRGB, QORPacking_fRGB);
  EXPECT_EQ(engine.host.allocator.allocations, allocations);

  // Out-of-range pixels, alone and alternating with in-range ones.
  const std::vector<float> outside = FloatPixels({{-0.0001f, 0.5f, 0.5f}, {1.0001f, 0, 0}, {2, -1, 3}});
  std::vector<float> want(outside.size()), got(outside.size());
  exact->ApplyBuffer(outside.data(), want.data(), 3, QORPacking_fRGB, QORPacking_fRGB, 0);
  t->ApplyBuffer(outside.data(), got.data(), 3, QORPacking_fRGB, QORPacking_fRGB, 0);
  for (int p = 0; p < 3; ++p)
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(got[4 * p + k], want[4 * p + k]) << p;
  if (!fastForm) {
    GTEST_SKIP() << "no 8-bit table form in this build";
  }

  std::vector<float> mixed;
  for (int i = 0; i < 600; ++i) {
    const float v = (i % 2) ? 0.25f + i / 2400.0f : -0.25f - i / 600.0f;
    mixed.insert(mixed.end(), {0.0f, v, 0.5f, (i % 3) / 2.0f});
  }
  std::vector<float> whole(mixed.size()), single(mixed.size());
  const uint64_t before = engine.host.allocator.allocations;
  t->ApplyBuffer(mixed.data(), whole.data(), 600, QORPacking_fRGB, QORPacking_fRGB, 0);
  EXPECT_LE(engine.host.allocator.allocations - before, 1u) << "one staging buffer per call";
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
  const uint64_t start = engine.host.allocator.allocations;
  t->ApplyBuffer(inside.data(), fast.data(), 5000, QORPacking_fRGB, QORPacking_fRGB, 0);
  EXPECT_EQ(engine.host.allocator.allocations - start, 1u);
}

// Releasing the holder releases both held transforms once; after DropReferences nothing
// is released twice.
TEST(OptimizedMatrixRGBtoRGBOverRange, HeldTransformsAreReleasedOnce) {
  OptimizedEngine engine;
  QORRef<FloatProbe> exact(new (engine.engine) FloatProbe(engine, 1, 0));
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
TEST(OptimizedMatrixRGBtoRGBOverRange, FailedConstructionLeavesTheExactTransformAsItWas) {
  OptimizedEngine engine;
  QORRef<FloatProbe> exact(new (engine.engine) FloatProbe(engine, 1, 0));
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
      engine.host.FailAllocation(n);
      built = attempt();
      EXPECT_EQ(exact->ReferenceCount(), 1u) << n;
      EXPECT_EQ(exact->LoadCount(), loads) << n;
    }
    engine.host.FailAllocation(0);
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
// concatenation with a context of the holder's own; loads of the holder are loads of both.
TEST(OptimizedRGBtoRGBOverRangeConcat, AppliesOutOfRangePixelsThroughTheExactConcatenation) {
  OptimizedEngine engine;
  QORRef<ContextProbe> first(new (engine.engine) ContextProbe(engine, 0.5f, 0.25f));
  QORRef<FloatProbe> second(new (engine.engine) FloatProbe(engine, 1.0f, 0.0f));
  second->overRange = 0;
  QORRef<QOROptimizedRGBtoRGBOverRangeConcat> t(static_cast<QOROptimizedRGBtoRGBOverRangeConcat*>(
      NewOptimizedRGBtoRGBOverRangeConcat(engine, first.Get(), second.Get(), 0)));
  EXPECT_EQ(t->nativeInputs[0], uint32_t(QORPacking_fRGB));
  EXPECT_EQ(t->nativeOutputs[0], uint32_t(QORPacking_prgb));
  EXPECT_FALSE(t->IsOverRange());
  EXPECT_EQ(first->LoadCount(), 1u) << "held and loaded through the concatenation";
  EXPECT_EQ(t->Exact()->LoadCount(), HasFastForm(t->Fast(), t->Exact()) ? 1u : 2u);
  t->Load();
  EXPECT_EQ(first->LoadCount(), 1u) << "first and second are loaded once by the concatenation";
  EXPECT_EQ(t->Exact()->LoadCount(), HasFastForm(t->Fast(), t->Exact()) ? 2u : 4u);

  // 1.5 and -1 are outside: 0.5 x + 0.25 gives 1.0 and -0.25, clamped to 255 and 0.
  const std::vector<float> outside = FloatPixels({{1.5f, -1.0f, 2.0f}, {-0.5f, 0.5f, 3.0f}});
  uint8_t out[8] = {};
  const uint32_t counter = engine.engine->ApplyContext().ditherState;
  t->ApplyPixels(outside.data(), out, 2, QORPacking_fRGB, QORPacking_prgb);
  EXPECT_EQ(out[1], 255);
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(out[3], 255);
  EXPECT_EQ(out[5], 0);
  EXPECT_EQ(out[6], 128);
  ASSERT_FALSE(first->contexts.empty());
  for (const QORApplyContext* c : first->contexts) EXPECT_NE(c, &engine.engine->ApplyContext());
  EXPECT_EQ(engine.engine->ApplyContext().ditherState, counter) << "the engine's context is not touched";
  t->Unload();

  // A count of 0 still takes and returns the staging buffer.
  const uint64_t before = engine.host.allocator.allocations;
  t->ApplyPixels(nullptr, nullptr, 0, QORPacking_fRGB, QORPacking_prgb);
  EXPECT_EQ(engine.host.allocator.allocations - before, 1u);
  engine.host.FailAllocation(1);
  EXPECT_EQ(CodeOf([&] { t->ApplyPixels(outside.data(), out, 2, QORPacking_fRGB, QORPacking_prgb); }), QOR_ERR_MEMF);
  engine.host.FailAllocation(0);

  if (!HasFastForm(t->Fast(), t->Exact())) {
    GTEST_SKIP() << "no 8-bit table form in this build";
  }
  const std::vector<float> inside = FloatPixels({{0, 0.5f, 1}, {0.25f, 0.75f, 1}});
  t->Load();
  t->ApplyPixels(inside.data(), out, 2, QORPacking_fRGB, QORPacking_prgb);
  t->Unload();
  EXPECT_NEAR(out[1], 64, 1);
  EXPECT_NEAR(out[2], 128, 1);
  EXPECT_NEAR(out[3], 191, 1);
}

// Failures while the holder is built give the parts back as they were: references, loads,
// and a caller's own load that the holder must not take away.
TEST(OptimizedRGBtoRGBOverRangeConcat, FailedConstructionLeavesThePartsAsTheyWere) {
  OptimizedEngine engine;
  QORRef<FloatProbe> first(new (engine.engine) FloatProbe(engine, 0.5f, 0.25f));
  QORRef<FloatProbe> second(new (engine.engine) FloatProbe(engine, 1.0f, 0.0f));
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
    EXPECT_EQ(engine.engine->FirstPooled(), static_cast<QORPooled*>(second.Get())) << "nothing left behind";
  };
  first->Load();
  second->Load();
  bool built = false;
  for (uint64_t n = 1; !built; ++n) {
    engine.host.FailAllocation(n);
    built = attempt();
    expectAsBefore(1, "allocation ", n);
  }
  engine.host.FailAllocation(0);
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
TEST(OptimizedRGBtoRGBOverRangeConcat, ReleasingTheHolderReleasesBothHeldTransformsOnce) {
  OptimizedEngine engine;
  QORRef<FloatProbe> first(new (engine.engine) FloatProbe(engine, 0.5f, 0.25f));
  QORRef<FloatProbe> second(new (engine.engine) FloatProbe(engine, 1.0f, 0.0f));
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
