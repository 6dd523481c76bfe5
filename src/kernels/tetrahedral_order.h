#pragma once
// Order of the three fractions of a tetrahedral cell, largest first; on a tie the later input
// counts as larger. Found without branches from three comparisons.

#include <cstdint>

struct TetrahedralOrder {
  uint8_t largest, middle, smallest;
};

// Bit 2: f2 >= f1; bit 1: f1 >= f0; bit 0: f2 >= f0.
inline uint32_t TetrahedralCase(float f0, float f1, float f2) {
  return (static_cast<uint32_t>(f2 >= f1) << 2) | (static_cast<uint32_t>(f1 >= f0) << 1) |
         static_cast<uint32_t>(f2 >= f0);
}

// Indexed by TetrahedralCase. The two combinations that no ordered triple produces (NaN
// fractions make every comparison false) still name a permutation, so nodes stay in the cell.
inline constexpr TetrahedralOrder kTetrahedralOrder[8] = {
    {0, 1, 2},  // 0 over 1, 1 over 2, 0 over 2
    {0, 1, 2},  // not transitive: 0 over 1, 1 over 2, 2 over 0
    {1, 0, 2},  // 1 over 0, 1 over 2, 0 over 2
    {1, 2, 0},  // 1 over 0, 1 over 2, 2 over 0
    {0, 2, 1},  // 0 over 1, 2 over 1, 0 over 2
    {2, 0, 1},  // 0 over 1, 2 over 1, 2 over 0
    {2, 1, 0},  // not transitive: 1 over 0, 2 over 1, 0 over 2
    {2, 1, 0},  // 1 over 0, 2 over 1, 2 over 0
};
