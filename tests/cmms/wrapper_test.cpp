// Wrappers made with 'SetE' follow SetEngine: each rebuilt once with progress, nothing changed
// by an 'abrt' at the first callback, the option flags kept, residency carried over, and an
// apply that runs during a rebuild keeps the inner transform it started with.
#include <atomic>
#include <chrono>
#include <thread>

#include "cmm_fixture.h"
#include "runtime/qor_ref.h"
#include "transform/external_transform.h"
#include "transform/wrapper_transforms.h"

namespace {

struct Progress {
  std::vector<std::pair<uint32_t, uint32_t>> calls;
  uint32_t answer = 1;
  static uint32_t Record(uint32_t index, uint32_t total, void* refcon) {
    auto* p = static_cast<Progress*>(refcon);
    p->calls.emplace_back(index, total);
    return p->answer;
  }
};

template <class T>
T* As(QORTransformRef t) {
  return dynamic_cast<T*>(reinterpret_cast<QORPooled*>(t));
}

bool IsExternal(QORTransform* t) { return dynamic_cast<QORExternalTransform*>(t) != nullptr; }

}  // namespace

class Wrappers : public CmmTest {
 protected:
  void SetUp() override {
    CmmTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(Start());
    if (!OpenCommonProfiles()) GTEST_SKIP() << "profiles missing";
    ASSERT_EQ(SetDirectPath(StandIn("directcmm/directcmm.so")), 0u);
  }
  QORTransformRef Wrapped(QORProfileRef d, std::vector<QOROptionEntry> more = {}) {
    more.push_back({QOR_OPT_SETE, 1});
    QORTransformRef t = nullptr;
    EXPECT_EQ(MakeColorTransform(&t, srgb, d, 1, OptionList(more).get()), 0u);
    return t;
  }
};

TEST_F(Wrappers, SetEngineRebuildsEachWrapperOnceAndReportsProgress) {
  QORTransformRef a = Wrapped(wide), b = Wrapped(cmyk);
  auto* wa = As<QORBinaryWrapper>(a);
  auto* wb = As<QORBinaryWrapper>(b);
  ASSERT_TRUE(wa && wb);
  QORTransform* optimized = nullptr;
  {
    QOREngineLock hold(engine);
    QORRef<QORTransform> form(wa->Optimize(0));  // not optimizable here: the wrapper again
    optimized = MakeOptimizedWrapper(form.Get(), wa, 0);
  }
  Progress progress;
  ASSERT_EQ(SetEngine(kDirect, 0, &Progress::Record, &progress), 0u);
  // Binary wrappers most recent first, then the optimized wrapper.
  EXPECT_EQ(progress.calls, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 3}, {1, 3}, {2, 3}}));
  EXPECT_TRUE(IsExternal(wa->Inner()));
  EXPECT_TRUE(IsExternal(wb->Inner()));
  EXPECT_EQ(wa->engineKind, kDirect);
  EXPECT_EQ(direct.Count(kStandInCreates), 2u);

  // The same choice again: only the optimized wrapper is made again.
  progress.calls.clear();
  ASSERT_EQ(SetEngine(kDirect, 0, &Progress::Record, &progress), 0u);
  EXPECT_EQ(progress.calls, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}}));
  EXPECT_EQ(direct.Count(kStandInCreates), 2u);

  // Stopped at the first callback: no wrapper changes, the choice is set.
  QORTransform* innerBefore = wa->Inner();
  progress.calls.clear();
  progress.answer = 0;
  EXPECT_EQ(SetEngine(0, 0, &Progress::Record, &progress), QOR_ERR_ABRT);
  EXPECT_EQ(progress.calls.size(), 1u);
  EXPECT_EQ(wa->Inner(), innerBefore);
  EXPECT_EQ(wa->engineKind, kDirect);
  uint32_t kind = 1;
  EXPECT_EQ(GetOption(QOR_OPT_CMS, &kind), 0u);
  EXPECT_EQ(kind, 0u);
  Release(reinterpret_cast<QORTransformRef>(static_cast<QORPooled*>(optimized)));
  Release(a);
  Release(b);
}

// The option flags are part of a wrapper: equal flags share one wrapper, other flags get
// their own, and a rebuild keeps them ('gr2k' keeps neutrals on black ink, which also keeps
// that wrapper on the built-in engine).
TEST_F(Wrappers, OptionFlagsAreKeptAndKeyed) {
  QORTransformRef plain = Wrapped(cmyk), again = Wrapped(cmyk), blackOnly = Wrapped(cmyk, {{QOR_OPT_GR2K, 1}});
  EXPECT_EQ(plain, again);
  EXPECT_NE(plain, blackOnly);
  ASSERT_EQ(SetEngine(kDirect, 0, nullptr, nullptr), 0u);
  EXPECT_TRUE(IsExternal(As<QORBinaryWrapper>(plain)->Inner()));
  EXPECT_FALSE(IsExternal(As<QORBinaryWrapper>(blackOnly)->Inner()));
  EXPECT_EQ(As<QORBinaryWrapper>(blackOnly)->flags.gr2k, 1u);
  const uint16_t gray[4] = {0, 16384, 16384, 16384};
  uint16_t out[4] = {};
  ASSERT_EQ(ApplyTransform(blackOnly, gray, out, 1, QORPacking_PRGB, QORPacking_CMYK, nullptr), 0u);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(out[c], 32768u) << "ink in channel " << c;  // the complement of no ink
  EXPECT_LT(out[3], 32768u);
  Release(plain);
  Release(again);
  Release(blackOnly);
}

TEST_F(Wrappers, ResidentWrapperMovesItsLoadToTheNewInner) {
  QORTransformRef t = Wrapped(wide);
  auto* w = As<QORBinaryWrapper>(t);
  ASSERT_EQ(LoadTransform(t), 0u);
  QORTransform* old = w->Inner();
  old->Reference();
  ASSERT_EQ(SetEngine(kDirect, 0, nullptr, nullptr), 0u);
  EXPECT_EQ(w->Inner()->LoadCount(), 1u);
  EXPECT_EQ(old->LoadCount(), 0u);
  {
    QOREngineLock hold(engine);
    old->UnReference();
  }
  ASSERT_EQ(UnloadTransform(t), 0u);
  Release(t);
}

// An apply that is inside the CMM while SetEngine rebuilds its wrapper finishes on the inner
// transform it started with, which the wrapper keeps until the apply is done; SetEngine does
// not wait for it, and the next rebuild lets it go.
TEST_F(Wrappers, ThreadedApplyDuringRebuildKeepsItsInnerTransform) {
  ASSERT_EQ(SetEngine(kDirect, 0, nullptr, nullptr), 0u);
  QORTransformRef t = Wrapped(wide);
  auto* w = As<QORBinaryWrapper>(t);
  ASSERT_TRUE(IsExternal(w->Inner()));
  direct.Set(kStandInHoldTranslate, true);
  std::atomic<uint32_t> result{1};
  const uint16_t pixel[4] = {0, 20000, 10000, 5000};
  uint16_t out[4] = {};
  std::thread apply([&] { result = ApplyTransform(t, pixel, out, 1, QORPacking_PRGB, QORPacking_PRGB, nullptr); });
  while (direct.Count(kStandInHeld) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(SetEngine(0, 0, nullptr, nullptr), 0u);
  EXPECT_FALSE(IsExternal(w->Inner()));
  EXPECT_EQ(w->RetiredCount(), 1u);
  EXPECT_EQ(direct.Count(kStandInLiveTransforms), 1u) << "the inner transform in use was freed";
  direct.Set(kStandInHoldTranslate, false);
  apply.join();
  EXPECT_EQ(result.load(), 0u);
  EXPECT_GT(out[1], 0u);
  // The next rebuild releases the old inner transform and makes a new one.
  ASSERT_EQ(SetEngine(kDirect, 0, nullptr, nullptr), 0u);
  EXPECT_EQ(w->RetiredCount(), 0u);
  EXPECT_EQ(direct.Count(kStandInLiveTransforms), 1u);
  Release(t);
}
