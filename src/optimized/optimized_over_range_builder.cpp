// The over-range table: 32 slices of 32 x 32 'fRGB' nodes, each converted by the sampling
// transform in one call and written straight into its page.

#include <cstring>

#include "kernels/unaligned.h"
#include "optimized/optimized_over_range_table.h"
#include "qor/packing.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_load_scope.h"
#include "runtime/qor_scratch.h"
#include "runtime/qor_work_buffers.h"

// Break points of seven segments along the node axis, each covering one unit of colour value from
// -1 to 6. The segment from 3/31 to 19/31 covers 0..1 and so gets 16 of the 31 intervals.
const float kOverRangeShaper[9] = {0.0f,         3.0f / 31.0f,  19.0f / 31.0f, 23.0f / 31.0f, 25.0f / 31.0f,
                                   27.0f / 31.0f, 29.0f / 31.0f, 1.0f,          1.0f};

// Finds the segment holding node k and interpolates within it. Node 3 gives 0, node 19 gives 1,
// and node 11 lies halfway between, at 0.5.
float OverRangeNodeValue(uint32_t k) {
  const float* s = kOverRangeShaper;
  const float u = static_cast<float>(k) / 31.0f;
  // The last segment is the default, since the loop finds only nodes below 29.
  uint32_t j = 6;
  for (uint32_t i = 1; i <= 6; ++i) {
    if (u < s[i]) {
      j = i - 1;
      break;
    }
  }
  const float along = (u - s[j]) / (s[j + 1] - s[j]) + static_cast<float>(j);
  return along / 7.0f * 7.0f - 1.0f;
}

void BuildRGBtoRGBOverRangeTable(OverRangeRecord& record, QORTransform* sampling) {
  constexpr uint32_t kSlicePixels = kOverRangeNodes * kOverRangeNodes;
  constexpr uint32_t kPixelBytes = 16;
  QORGlobals* engine = sampling->Owner();
  CheckStackRoom(&engine->ApplyContext(), 0);
  // One slice of 'fRGB' pixels is 16 KB: engine memory, not the stack.
  QORTempBuffer slice(engine, uint64_t(kSlicePixels) * kPixelBytes);
  // The first four bytes of each pixel are not set below, so the first conversion sees zeros
  // there.
  std::memset(slice.Data(), 0, slice.Size());
  // An existing scratch is kept and its pages are overwritten.
  if (record.scratch[0] == nullptr)
    record.scratch[0] = MakeScratch(engine, kOverRangeBlockBytes, kOverRangePageBytes, 0);
  QORLoadScope loaded(sampling);
  std::memcpy(record.block.shaper, kOverRangeShaper, sizeof record.block.shaper);
  float nodes[kOverRangeNodes];
  for (uint32_t k = 0; k < kOverRangeNodes; ++k) nodes[k] = OverRangeNodeValue(k);
  for (uint32_t r = 0; r < kOverRangeNodes; ++r) {
    uint8_t* p = slice.Data();
    for (uint32_t g = 0; g < kOverRangeNodes; ++g)
      for (uint32_t b = 0; b < kOverRangeNodes; ++b, p += kPixelBytes) {
        StoreF32(p + 4, nodes[r]);
        StoreF32(p + 8, nodes[g]);
        StoreF32(p + 12, nodes[b]);
      }
    // Converts in place, which is why the node values are written afresh for every slice.
    sampling->ApplyBuffer(slice.Data(), slice.Data(), kSlicePixels, QORPacking_fRGB, QORPacking_fRGB, 0);
    QORScratchLock page(record.scratch[0], uint64_t(r) * kOverRangePageBytes, kOverRangePageBytes, 1);
    auto* out = static_cast<uint8_t*>(page.Pointer());
    // Drops the four leading bytes, packing 16-byte pixels into 12. Node (g, b) lands at 12 * (32
    // g + b): g = 2, b = 5 is at byte 828.
    for (uint32_t i = 0; i < kSlicePixels; ++i) std::memcpy(out + 12 * i, slice.Data() + kPixelBytes * i + 4, 12);
  }
}
