#pragma once
// The one sort for comparators that can fail or call the host's collation. A comparator
// that reports equal after a failure is no ordering, which std::sort may answer with reads
// out of bounds; a merge sort only ever compares elements inside the range, whatever the
// comparator says. A QORException from the comparator is parked in the engine's pending
// sort error, the pair taken as equal, and the first parked code thrown after the sort.

#include <cstddef>
#include <utility>
#include <vector>

#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"

// compare(a, b) < 0 when a goes first; stable.
template <class T, class Compare>
void SortWithPendingError(QORGlobals* engine, T* items, size_t count, Compare compare) {
  uint32_t& pending = engine->PendingSortError();
  pending = 0;
  if (count >= 2) {
    auto before = [&](const T& a, const T& b) -> bool {
      try {
        return compare(a, b) < 0;
      } catch (const QORException& e) {
        if (pending == 0) pending = e.Code();
        return false;
      }
    };
    std::vector<T> buffer(count);
    // Bottom-up: runs of width w merged pairwise into the buffer, then swapped back.
    T* from = items;
    T* to = buffer.data();
    for (size_t width = 1; width < count; width *= 2) {
      for (size_t left = 0; left < count; left += 2 * width) {
        size_t mid = left + width < count ? left + width : count;
        size_t right = left + 2 * width < count ? left + 2 * width : count;
        size_t i = left, j = mid, k = left;
        while (i < mid && j < right) to[k++] = before(from[j], from[i]) ? std::move(from[j++]) : std::move(from[i++]);
        while (i < mid) to[k++] = std::move(from[i++]);
        while (j < right) to[k++] = std::move(from[j++]);
      }
      std::swap(from, to);
    }
    if (from != items)
      for (size_t i = 0; i < count; ++i) items[i] = std::move(from[i]);
  }
  const uint32_t code = pending;
  pending = 0;
  if (code != 0) ThrowQORError(code);
}
