// Applying one transform from several threads while its last host reference goes away.
#include <atomic>
#include <optional>
#include <thread>

#include "runtime/qor_ref.h"
#include "transform/composite_transforms.h"
#include "transform/special_transforms.h"
#include "transform/transform_use.h"
#include "transform_fixture.h"

namespace {

using ThreadedApplyTest = TransformTest;

// Releases a reference from inside its own pixel work, as another thread may at any moment.
class SelfReleasing : public QORTransform {
 public:
  explicit SelfReleasing(QORGlobals* engine) : QORTransform(engine, nullptr, 0, kGray, kGray, 0, 0, 0) {}
  void ApplyPixels(const void* source, void* destination, uint32_t count, uint32_t, uint32_t) override {
    if (release) {
      // Cleared before the release, so that later chunks of the same apply do not give up a
      // reference a second time.
      release = false;
      // The reference is dropped under the engine lock, as the other releases during concurrent
      // use are.
      QOREngineLock lock(Owner());
      UnReference();
    }
    std::memcpy(destination, source, uint64_t(count) * 2);
    ++chunks;  // reads this object after the release
  }
  bool release = false;
  int chunks = 0;
};

TEST_F(ThreadedApplyTest, AnApplyKeepsItsTransformAliveUntilItEnds) {
  // A raw pointer is used on purpose: the only reference is given up inside ApplyPixels, so t must
  // not be touched once ApplyPacked has returned.
  SelfReleasing* t = new (engine) SelfReleasing(engine);
  t->release = true;
  // An odd destination is staged: several chunks after the release.
  const uint32_t n = 10000;
  std::vector<uint16_t> in(n, 1234);
  std::vector<uint8_t> out(n * 2 + 1);
  t->ApplyPacked(in.data(), out.data() + 1, n, QORPacking_G15K, QORPacking_G15K, 0);
  // The engine's pool lists its live objects, so a null first entry means the transform is gone.
  EXPECT_EQ(engine->FirstPooled(), nullptr);  // destroyed by the apply's own release
  uint16_t last;
  // The destination starts at an odd address, so the word is copied out instead of read through a
  // uint16_t pointer.
  std::memcpy(&last, out.data() + 1 + (n - 1) * 2, 2);
  EXPECT_EQ(last, 1234);
}

TEST_F(ThreadedApplyTest, AUseHeldAcrossTheLastReleaseDestroysAtItsEnd) {
  const uint16_t entries[2] = {100, 200};
  QORTransform* t = MakeTableTransform(engine, kGray, 2, QORPacking_G15K, entries, false);
  // The optional lets the test end the use at a chosen moment, with reset().
  std::optional<QORTransformUse> use;
  {
    QOREngineLock lock(engine);
    // Passing true makes the use load the table as well, which the direct ApplyPacked below
    // depends on.
    use.emplace(ValidateObjectAs<QORTransform>(t, engine), true);
    t->UnReference();  // the host's reference
  }
  uint16_t in = 20000, out = 0;
  use->Get()->ApplyPacked(&in, &out, 1, QORPacking_G15K, QORPacking_G15K, 0);
  EXPECT_EQ(out, 200);
  // The host's reference is gone, yet the object is still in the pool, because the use holds its
  // own until reset().
  EXPECT_NE(engine->FirstPooled(), nullptr);
  use.reset();
  EXPECT_EQ(engine->FirstPooled(), nullptr);
}

// Counts overlapping pixel work; not thread-safe by its own account.
class Serialised : public QORTransform {
 public:
  explicit Serialised(QORGlobals* engine) : QORTransform(engine, nullptr, 0, kGray, kGray, 0, 0, 0) {}
  bool IsThreadSafe() override { return false; }
  void ApplyPixels(const void* source, void* destination, uint32_t count, uint32_t, uint32_t) override {
    // fetch_add returns the earlier value, so anything other than 0 means another thread is
    // already inside.
    if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
    std::memcpy(destination, source, uint64_t(count) * 2);
    // Giving up the processor while inside widens the window in which an overlap would show.
    std::this_thread::yield();
    inside.fetch_sub(1);
  }
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
};

TEST_F(ThreadedApplyTest, ThreadsApplyWhileAnotherReleasesTheLastReference) {
  // A composite with loadable parts: every apply loads both parts and the table.
  const uint32_t count = 64;
  std::vector<uint16_t> entries(count * 4);
  for (uint32_t i = 0; i < count; ++i) {
    entries[i * 4 + 1] = uint16_t(i * 500);
    entries[i * 4 + 2] = uint16_t(i * 400);
    entries[i * 4 + 3] = uint16_t(i * 300);
  }
  QORTransform* table = MakeTableTransform(engine, kXYZ, count, QORPacking_PXYZ, entries.data(), true);
  QORTransform* compress = MakeCompressXYZ(engine, 0.5);
  QORTransform* handles[2] = {MakeConcatTransform(table, compress), new (engine) Serialised(engine)};
  // The composite holds its own references to both parts, so the local ones can go at once and
  // releasing the composite later frees everything.
  table->UnReference();
  compress->UnReference();

  constexpr int kThreads = 4;
  constexpr int kRounds = 400;
  std::atomic<int> applies{0};
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      // Even threads share the composite, odd ones the serialised transform. The handle is kept as
      // an untyped pointer because its object may already be destroyed; it must pass
      // ValidateObjectAs before use.
      const void* handle = handles[i % 2];
      const uint32_t n = 3000;  // several chunks when staged
      std::vector<uint16_t> gray(n);
      // The modulus 32769 covers the whole range 0..32768, including 1.0.
      for (uint32_t k = 0; k < n; ++k) gray[k] = uint16_t((k * 11) % 32769);
      std::vector<uint8_t> out(n * 8 + 1);
      std::vector<uint8_t> first;
      for (int round = 0; round < kRounds; ++round) {
        std::optional<QORTransformUse> use;
        {
          QOREngineLock lock(engine);
          try {
            // Validating and taking the use happen under one lock, so the last release cannot fall
            // between them. The lock ends before the pixel work, which the use alone protects.
            use.emplace(ValidateObjectAs<QORTransform>(handle, engine), false);
          } catch (const QORException&) {
            return;  // released
          }
        }
        QORTransform* t = use->Get();
        // Odd rounds write to an odd address and go through staging, even rounds write directly.
        // Both must match the thread's first result byte for byte.
        const bool staged = round % 2 == 1;
        uint8_t* d = out.data() + (staged ? 1 : 0);
        const uint32_t to = t->DestinationSpace() == kXYZ ? QORPacking_PXYZ : QORPacking_G15K;
        t->ApplyBuffer(gray.data(), d, n, QORPacking_G15K, to, 0);
        std::vector<uint8_t> result(d, d + uint64_t(n) * BytesPerPixel(to));
        if (first.empty())
          first = result;
        else if (result != first)
          mismatches.fetch_add(1);
        applies.fetch_add(1);
      }
    });
  }
  std::thread releaser([&] {
    while (applies.load() < kThreads * 20) std::this_thread::yield();
    // Waiting for 80 applies ensures the release comes after real work has started. Rounds in
    // progress finish on their own use, and later validations throw, which ends those threads.
    QOREngineLock lock(engine);
    handles[0]->UnReference();
    handles[1]->UnReference();
  });
  for (auto& t : threads) t.join();
  releaser.join();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_GE(applies.load(), kThreads * 20);
  // Once all threads have joined, no use is left, so both transforms and the composite's parts
  // must be gone.
  EXPECT_EQ(engine->FirstPooled(), nullptr);
}

TEST_F(ThreadedApplyTest, TransformsThatAreNotThreadSafeAreAppliedOneAtATime) {
  Serialised* t = new (engine) Serialised(engine);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      std::vector<uint16_t> in(2000, 7), out(2000);
      // Four threads call ApplyPacked on one object without any lock of their own, so the apply
      // itself has to do the serialising.
      for (int round = 0; round < 200; ++round)
        t->ApplyPacked(in.data(), out.data(), 2000, QORPacking_G15K, QORPacking_G15K, 0);
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(t->overlaps.load(), 0);
  // The host's reference is kept until after the joins and the read of the counter, so t stays
  // valid throughout.
  t->UnReference();
}

}  // namespace
