// Paged tables against the host's scratch store: every page acquired on Load and released on
// Unload, a refused page at any position releasing exactly the pages before it, and a build
// that fails at any allocation or scratch call leaving the exact transform as it was.
#include <map>
#include <utility>

#include "optimized/optimized_selection.h"
#include "optimized_fixture.h"
#include "raised_code.h"
#include "runtime/qor_exception.h"

namespace {

constexpr int32_t kHostCode = int32_t(FourCC("hst!"));

struct PagedCase {
  const char* source;
  const char* destination;
  uint32_t acquires;  // pages of every table
};
const PagedCase kPaged[] = {
    {kTableRGB, kSRGB, 32},   // RGB to RGB: 16 pages of the 8-bit table, 16 of the 16-bit one
    {kGSCMYK, kPSCMYK, 16},   // CMYK to CMYK
    {kSRGB, kGSCMYK, 25},     // RGB to CMYK
    {kGSCMYK, "fXYZ", 9},     // CMYK to XYZ (a sampled concatenation)
    {"fXYZ", kTableRGB, 25},  // XYZ to RGB
};

using Range = std::pair<uint64_t, uint64_t>;

struct Calls {
  std::vector<Range> acquired, released;
};
Calls CallsIn(const std::vector<TestHost::ScratchCall>& log) {
  Calls c;
  for (const auto& call : log) {
    if (call.kind == 'a') c.acquired.push_back({call.offset, call.length});
    if (call.kind == 'r') c.released.push_back({call.offset, call.length});
    EXPECT_TRUE(call.kind != 'a' || call.forWrite == 0) << "pages are read";
  }
  return c;
}

class Lifecycle : public OptimizedTest {};

TEST_F(Lifecycle, LoadAndUnloadPairEveryPageAlsoWhenAPageIsRefused) {
  for (const PagedCase& c : kPaged) {
    SCOPED_TRACE(std::string(c.source) + " -> " + c.destination);
    if (!Available(c.source, c.destination)) continue;
    QORRef<QORTransform> exact(Exact(c.source, c.destination));
    ASSERT_NE(exact.Get(), nullptr);
    QORRef<QORTransform> optimized(NewOptimizedTransform(exact.Get(), 0));
    ASSERT_NE(optimized.Get(), exact.Get());

    host.scratchLog.clear();
    optimized->Load();
    optimized->Load();  // loaded already: nothing more is acquired
    Calls loaded = CallsIn(host.scratchLog);
    EXPECT_EQ(loaded.acquired.size(), c.acquires);
    EXPECT_TRUE(loaded.released.empty());
    optimized->Unload();
    EXPECT_EQ(CallsIn(host.scratchLog).released.size(), 0u);
    optimized->Unload();  // the last use: every page goes back at once
    Calls all = CallsIn(host.scratchLog);
    EXPECT_EQ(all.released, all.acquired);

    for (uint32_t k = 1; k <= c.acquires; ++k) {
      host.scratchLog.clear();
      host.FailScratchAccess(k, kHostCode);
      EXPECT_EQ(CodeOf([&] { optimized->Load(); }), uint32_t(kHostCode)) << "page " << k;
      EXPECT_EQ(optimized->LoadCount(), 0u);
      Calls failed = CallsIn(host.scratchLog);
      ASSERT_EQ(failed.acquired.size(), k);
      // Pages 0..k-1 released, the refused one not: the counts of the host balance.
      std::vector<Range> expected(failed.acquired.begin(), failed.acquired.end() - 1);
      std::vector<Range> released(failed.released.rbegin(), failed.released.rend());
      EXPECT_EQ(released, expected) << "page " << k;
      // The next Load acquires every page once more, without doubling any.
      host.scratchLog.clear();
      optimized->Load();
      optimized->Unload();
      Calls again = CallsIn(host.scratchLog);
      EXPECT_EQ(again.acquired, loaded.acquired);
      EXPECT_EQ(again.released, again.acquired);
    }
    EXPECT_EQ(host.scratchMisuse, 0u);
  }
}

// Every allocation and every scratch call of a build, refused in turn: the failure comes back,
// nothing of the half-built object is left, and the exact transform keeps its counts.
TEST_F(Lifecycle, ABuildFailingAnywhereLeavesTheExactTransformAsItWas) {
  const std::pair<const char*, const char*> pairs[] = {{kTableRGB, kSRGB}, {kGSCMYK, "fXYZ"}};
  for (const auto& [source, destination] : pairs) {
    SCOPED_TRACE(std::string(source) + " -> " + destination);
    if (!Available(source, destination)) continue;
    QORRef<QORTransform> exact(Exact(source, destination));
    ASSERT_NE(exact.Get(), nullptr);
    const uint32_t references = exact->ReferenceCount();
    auto attempt = [&](uint32_t expectedCode) {
      const uint64_t blocks = host.allocator.liveBlocks, scratch = host.liveScratchBlocks;
      uint32_t code = CodeOf([&] {
        QORRef<QORTransform> made(NewOptimizedTransform(exact.Get(), 1));
        EXPECT_NE(made.Get(), exact.Get());
      });
      EXPECT_EQ(exact->ReferenceCount(), references);
      EXPECT_EQ(exact->LoadCount(), 0u);
      EXPECT_EQ(host.allocator.liveBlocks, blocks);
      EXPECT_EQ(host.liveScratchBlocks, scratch);
      if (code != 0) {
        EXPECT_EQ(code, expectedCode);
      }
      return code;
    };
    uint32_t failures = 0;
    for (uint64_t n = 1; failures < 1000; ++n, ++failures) {
      host.FailAllocation(n);
      if (attempt(QOR_ERR_MEMF) == 0) break;
    }
    host.FailAllocation(0);
    EXPECT_GT(failures, 3u);
    for (uint64_t n = 1; n < 1000; ++n) {
      host.FailScratchAccess(n, kHostCode);
      if (attempt(uint32_t(kHostCode)) == 0) break;
    }
    host.FailScratchAccess(0, 0);
    host.scratchNewResult = kHostCode;
    EXPECT_EQ(attempt(uint32_t(kHostCode)), uint32_t(kHostCode));
    host.scratchNewResult = 0;
  }
}

}  // namespace
