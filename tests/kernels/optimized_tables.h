#pragma once
// Small slab-paged tables for the optimized-kernel tests. Every slab is its own allocation of
// exactly its size, so a read past a slab's last node is caught by AddressSanitizer.

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

// node(index of each input, channel) -> byte.
using NodeFn = std::function<uint8_t(const uint32_t* index, uint32_t channel)>;

struct TestSlabs {
  uint32_t nodes = 0, axes = 0, nodeBytes = 0;
  std::vector<std::vector<uint8_t>> pages;

  TestSlabs(uint32_t g, uint32_t n, uint32_t b, const NodeFn& f) : nodes(g), axes(n), nodeBytes(b), pages(g) {
    uint32_t perPage = 1;
    for (uint32_t k = 1; k < n; ++k) perPage *= g;
    for (uint32_t k0 = 0; k0 < g; ++k0) {
      pages[k0].resize(static_cast<size_t>(perPage) * b);
      for (uint32_t i = 0; i < perPage; ++i) {
        uint32_t idx[4] = {k0, 0, 0, 0};
        uint32_t rest = i;
        for (uint32_t k = n - 1; k >= 1; --k) {
          idx[k] = rest % g;
          rest /= g;
        }
        for (uint32_t ch = 0; ch < b; ++ch) pages[k0][static_cast<size_t>(i) * b + ch] = f(idx, ch);
      }
    }
  }
  template <size_t N>
  void Into(const uint8_t* (&slabs)[N]) const {
    static_assert(N > 0);
    for (size_t k = 0; k < N && k < pages.size(); ++k) slabs[k] = pages[k].data();
  }
};

inline NodeFn RandomNodes(uint32_t seed) {
  auto rng = std::make_shared<std::mt19937>(seed);
  return [rng](const uint32_t*, uint32_t) { return static_cast<uint8_t>((*rng)()); };
}

// Channel ch = scale x (index along input ch); other channels 0.
inline NodeFn LinearNodes(uint32_t scale) {
  return [scale](const uint32_t* idx, uint32_t ch) { return static_cast<uint8_t>(ch < 4 ? idx[ch] * scale : 0); };
}

inline void IdentityCurves(uint16_t (*curves)[256], uint32_t n) {
  for (uint32_t k = 0; k < n; ++k)
    for (uint32_t v = 0; v < 256; ++v) curves[k][v] = static_cast<uint16_t>((257 * v + 1) >> 1);
}
