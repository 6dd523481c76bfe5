// The one sort for comparators that can fail: a failing comparator parks its code, the sort
// stays inside its range and keeps every element, and the code is thrown afterwards.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "../runtime/host_engine.h"
#include "runtime/pending_error_sort.h"

namespace {

TEST(PendingErrorSort, SortsStablyAndThrowsWhatAComparatorParked) {
  HostEngine host;
  std::mt19937 rng(7);
  for (size_t n : {0u, 1u, 2u, 3u, 17u, 64u, 1000u}) {
    std::vector<std::pair<int, size_t>> items(n);
    for (size_t i = 0; i < n; ++i) items[i] = {int(rng() % 10), i};
    auto sorted = items;
    SortWithPendingError(host.engine, sorted.data(), n, [](const auto& a, const auto& b) { return a.first - b.first; });
    auto expected = items;
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    EXPECT_EQ(sorted, expected) << n;

    // A comparator that fails on some pairs and answers inconsistently on others.
    auto broken = items;
    uint32_t calls = 0;
    uint32_t code = CodeOf([&] {
      SortWithPendingError(host.engine, broken.data(), n, [&](const auto& a, const auto& b) {
        if (++calls % 5 == 0) ThrowQORError(QOR_ERR_MEMF);
        return int(rng() % 3) - 1 + 0 * (a.first - b.first);
      });
    });
    EXPECT_EQ(code, n >= 2 && calls >= 5 ? QOR_ERR_MEMF : 0u) << n;
    std::sort(broken.begin(), broken.end());
    auto all = items;
    std::sort(all.begin(), all.end());
    EXPECT_EQ(broken, all) << n << ": every element kept";
    EXPECT_EQ(host.engine->PendingSortError(), 0u);
  }
}

}  // namespace
