/*
 * Turns a compile-time description S into a complete scalar kernel: RunTable hands the run to
 * RunPixels, which calls TablePixel for each pixel it does not copy, and that goes from grid
 * positions to cell, interpolated channels and stored pixel.
 */
#pragma once
// One pixel of a table kernel, from its description (optimized_kernel_forms.h).

#include <cstdint>

#include "kernels/optimized_kernel_interpolation.h"
#include "kernels/optimized_kernel_forms.h"

namespace optimized_kernels {

template <typename S>
inline void TablePixel(const uint8_t* in, uint8_t* out, const typename S::Block& b, int32_t threshold) {
  GridPos p[S::kAxes];
  S::Source::Positions(in, b, p);
  const CellRef<S::kAxes> c = LocateCell<S::kAxes, S::kNodes, S::kNodeBytes>(b.slabs, p);
  int32_t v[S::kChannels];
  if constexpr (S::kScheme == Scheme::kLinear) {
    Multilinear<S::kAxes, S::kChannels>(c, v);
  } else {
    Simplex<S::kAxes, S::kChannels>(c, v);
  }
  S::Destination::Write(v, b, threshold, out);
}

template <typename S>
inline void RunTable(const void* source, void* destination, uint32_t count, const void* block, int32_t threshold) {
  const auto& b = *static_cast<const typename S::Block*>(block);
  // Unless it is kNone, S::kKey must cover every source byte that affects the result: an equal key
  // copies the previous kOut bytes uncomputed.
  RunPixels<S::kKey, S::kIn, S::kOut>(source, destination, count,
                                       [&](const uint8_t* in, uint8_t* out) { TablePixel<S>(in, out, b, threshold); });
}

}  // namespace optimized_kernels
