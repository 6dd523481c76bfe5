// One optimized transform applied from eight threads at once, as hosts do outside the engine
// lock: every thread's pixels equal the one-thread result, and the pages are released once
// the last apply ends.
#include <thread>

#include "optimized/optimized_selection.h"
#include "optimized_fixture.h"

namespace {

class ThreadedOptimized : public OptimizedTest {};

TEST_F(ThreadedOptimized, EightThreadsApplyOneTransformAlike) {
  const std::pair<const char*, const char*> pairs[] = {
      {kTableRGB, kSRGB}, {kSRGB, kGSCMYK}};
  for (const auto& [source, destination] : pairs) {
    if (!Available(source, destination)) continue;
    QORRef<QORTransform> exact(Exact(source, destination));
    ASSERT_NE(exact.Get(), nullptr);
    QORRef<QORTransform> optimized(NewOptimizedTransform(exact.Get(), 1));
    ASSERT_NE(optimized.Get(), exact.Get());
    const uint32_t in = optimized->nativeInputs[0], out = optimized->nativeOutputs[0];
    const uint32_t n = 1 << 16;
    std::vector<uint8_t> frame(4 * n);
    for (uint32_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>((i * 2654435761u) >> 11);
    std::vector<uint8_t> reference(4 * n);
    optimized->ApplyPackedForHost(frame.data(), reference.data(), n, in, out, nullptr);
    std::vector<std::vector<uint8_t>> results(8, std::vector<uint8_t>(4 * n));
    std::vector<std::thread> threads;
    for (auto& result : results)
      threads.emplace_back([&, r = &result] {
        for (int round = 0; round < 4; ++round) optimized->ApplyPackedForHost(frame.data(), r->data(), n, in, out, nullptr);
      });
    for (auto& t : threads) t.join();
    for (const auto& result : results) EXPECT_EQ(result, reference);
    EXPECT_EQ(optimized->LoadCount(), 0u);
  }
}

}  // namespace
