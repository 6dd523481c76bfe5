// The AVX2 optimized kernels give exactly their scalar kernels' bytes, one-pixel cache and
// untouched pad words included, on random tables and random buffers of every length.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "kernels/cpu_features.h"
#include "kernels/kernel_table.h"
#include "kernels/optimized_kernel_blocks.h"
#include "kernels/optimized_kernels_avx2.h"
#include "optimized_tables.h"

#if defined(__x86_64__)
namespace {

// One row per kernel pair. Either vector and scalar are set or the two gamut pointers are, and the
// tests branch on vector being null. The remaining fields describe the table block that SlotBlock
// must build, so they have to match the layout the kernel reads.
struct VectorSlot {
  uint32_t slot;
  OptimizedKernelFn vector, scalar;
  GamutKernelFn vectorGamut, scalarGamut;
  uint32_t nodes, axes, nodeBytes, curves;  // curves: input curves in the block
  bool outputCurves;
  uint32_t in, out;  // pixel bytes
};

// clang-format off
const VectorSlot kVectorSlots[] = {
    {150, LabToRGBKernelAvx2, LabToRGBKernel, nullptr, nullptr,                 25, 3, 3, 0, true,  4, 4},
    {151, LabToRGBTetraKernelAvx2, LabToRGBTetraKernel, nullptr, nullptr,       25, 3, 3, 0, true,  4, 4},
    {152, XYZtoRGBKernelAvx2, XYZtoRGBKernel, nullptr, nullptr,                 25, 3, 3, 0, true,  8, 4},
    {153, XYZtoRGBTetraKernelAvx2, XYZtoRGBTetraKernel, nullptr, nullptr,       25, 3, 3, 0, true,  8, 4},
    {154, RGBtoLabKernelAvx2, RGBtoLabKernel, nullptr, nullptr,                 25, 3, 3, 3, false, 4, 4},
    {155, RGBtoXYZKernelAvx2, RGBtoXYZKernel, nullptr, nullptr,                 25, 3, 3, 3, false, 4, 8},
    {156, RGBtoXYZTetraKernelAvx2, RGBtoXYZTetraKernel, nullptr, nullptr,       25, 3, 3, 3, false, 4, 8},
    {157, RGBtoRGBKernelAvx2, RGBtoRGBKernel, nullptr, nullptr,                 16, 3, 3, 3, false, 4, 4},
    {159, RGBtoRGBTetraKernelAvx2, RGBtoRGBTetraKernel, nullptr, nullptr,       16, 3, 3, 3, false, 4, 4},
    {161, RGBtoGrayKernelAvx2, RGBtoGrayKernel, nullptr, nullptr,               16, 3, 1, 3, false, 4, 1},
    {162, LabToLabKernelAvx2, LabToLabKernel, nullptr, nullptr,                 25, 3, 3, 0, false, 4, 4},
    {163, LabToXYZKernelAvx2, LabToXYZKernel, nullptr, nullptr,                 25, 3, 3, 0, false, 4, 8},
    {165, CMYKtoLabKernelAvx2, CMYKtoLabKernel, nullptr, nullptr,               9,  4, 3, 4, false, 4, 4},
    {166, CMYKtoXYZKernelAvx2, CMYKtoXYZKernel, nullptr, nullptr,               9,  4, 3, 4, false, 4, 8},
    {167, CMYKtoXYZSimplexKernelAvx2, CMYKtoXYZSimplexKernel, nullptr, nullptr, 9,  4, 3, 4, false, 4, 8},
    {168, CMYKtoRGBKernelAvx2, CMYKtoRGBKernel, nullptr, nullptr,               9,  4, 4, 0, false, 4, 4},
    {169, CMYKtoRGBSimplexKernelAvx2, CMYKtoRGBSimplexKernel, nullptr, nullptr, 9,  4, 4, 0, false, 4, 4},
    {170, RGBtoCMYKKernelAvx2, RGBtoCMYKKernel, nullptr, nullptr,               25, 3, 4, 0, false, 4, 4},
    {171, CMYKtoCMYKKernelAvx2, CMYKtoCMYKKernel, nullptr, nullptr,             16, 4, 4, 0, false, 4, 4},
    {172, XYZtoCMYKKernelAvx2, XYZtoCMYKKernel, nullptr, nullptr,               25, 3, 4, 0, false, 8, 4},
    {173, nullptr, nullptr, LabGamutKernelAvx2, LabGamutKernel,                 33, 3, 1, 0, false, 4, 1},
    {174, nullptr, nullptr, RGBGamutKernelAvx2, RGBGamutKernel,                 32, 3, 1, 0, false, 4, 1},
    {175, nullptr, nullptr, CMYKGamutKernelAvx2, CMYKGamutKernel,               16, 4, 1, 0, false, 4, 1},
};
// clang-format on

// A random non-decreasing curve from 0 to 32768, as the builders make them.
void RandomCurve(std::mt19937& rng, uint16_t* c) {
  std::vector<uint32_t> steps(255);
  uint32_t total = 0;
  // The inner assignment stores the step while the sum is taken. Steps are at least 1, so total is
  // never zero and the division below is defined.
  for (auto& s : steps) total += (s = 1 + rng() % 400);
  uint32_t acc = 0;
  c[0] = 0;
  for (int i = 1; i < 256; ++i) {
    acc += steps[i - 1];
    // At i = 255 acc equals total, so the last entry is exactly 32768, which still fits in 16
    // bits. Dividing the running sum, not each step, keeps rounding errors from adding up.
    c[i] = static_cast<uint16_t>(uint64_t{acc} * 32768 / total);
  }
}

// Source pixels with runs, pad-only changes, ties, the extremes and 'PXYZ' words above white.
// With smooth set, nine pixels in ten repeat the one before.
std::vector<uint8_t> RandomPixels(std::mt19937& rng, uint32_t count, uint32_t bytes, bool smooth = false) {
  std::vector<uint8_t> p(static_cast<size_t>(count) * bytes);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* px = p.data() + static_cast<size_t>(i) * bytes;
    // Kinds 0 to 2 repeat the previous pixel and the others make a fresh one. The first pixel has
    // no predecessor, so it is filled at random even when a repeat is drawn.
    const uint32_t kind = smooth && rng() % 10 ? 0 : rng() % 8;
    if (i > 0 && kind < 3) {
      std::memcpy(px, px - bytes, bytes);  // a repeat
      // In a three-channel, four-byte pixel this leaves the colour equal to its neighbour's, which
      // exercises the one-pixel cache with differing pad bytes. With four channels it is a real
      // colour change.
      if (kind == 2) px[0] ^= 0x40;        // the pad (or first channel) only
      continue;
    }
    for (uint32_t k = 0; k < bytes; ++k) px[k] = static_cast<uint8_t>(rng());
    // With four bytes this makes the last two channels equal, so their grid fractions can tie.
    if (kind == 3) px[bytes - 1] = px[bytes - 2] = px[bytes / 2];  // ties
    if (kind == 4)
      for (uint32_t k = 0; k < bytes; ++k) px[k] = rng() % 2 ? 0xFF : 0;
    // Clearing the top bit of the high byte limits each little-endian X, Y and Z word to 32767.
    // Word 0, the pad, keeps its random value.
    if (kind == 5 && bytes == 8)
      for (int k = 1; k < 4; ++k) px[2 * k + 1] = static_cast<uint8_t>(px[2 * k + 1] & 0x7F);  // below white
  }
  return p;
}

// A slot's table block over random slabs (each its own allocation) and random curves.
struct SlotBlock {
  // Owns the node memory. The block stores raw pointers into these pages, so the slabs must live
  // as long as the block is used.
  TestSlabs slabs;
  alignas(8) uint8_t bytes[4096] = {};
  SlotBlock(const VectorSlot& s, std::mt19937& rng) : slabs(s.nodes, s.axes, s.nodeBytes, RandomNodes(s.slot)) {
    for (uint32_t k = 0; k < s.curves; ++k) RandomCurve(rng, reinterpret_cast<uint16_t*>(bytes) + 256 * k);
    // The input curves come first, 256 words or 512 bytes each, and the slab pointers follow:
    // three curves put the first pointer at byte 1536.
    const size_t at = s.curves * 512;
    for (uint32_t k = 0; k < s.nodes; ++k) {
      const uint8_t* p = slabs.pages[k].data();
      std::memcpy(bytes + at + 8 * k, &p, sizeof p);
    }
    // Rows with output curves have no input curves and 25 nodes, so the pointers fill bytes 0 to
    // 199 and three 256-byte curves start at 200.
    if (s.outputCurves)
      for (uint32_t k = 0; k < 768; ++k) bytes[200 + k] = static_cast<uint8_t>(rng());
  }
};

TEST(OptimizedKernelsAvx2, BitIdenticalToScalar) {
  if (!CpuFeatureUsable(CpuFeature::kAvx2)) GTEST_SKIP() << "no AVX2 on this processor";
  for (const VectorSlot& s : kVectorSlots) {
    // Seeding from the slot number makes a failure repeatable and independent of the other rows.
    std::mt19937 rng(s.slot);
    SlotBlock sb(s, rng);
    uint8_t* block = sb.bytes;
    // The lengths fall on, just below and just above multiples of eight, so whole vectors,
    // leftovers and runs shorter than a vector are all compared. The 1001 run uses smooth input,
    // where long repeats dominate.
    for (uint32_t count : {1u, 7u, 8u, 9u, 16u, 17u, 64u, 255u, 1000u, 1001u}) {
      const std::vector<uint8_t> in = RandomPixels(rng, count, s.in, count == 1001);
      std::vector<uint8_t> vec(static_cast<size_t>(count) * s.out);
      // Both outputs start from the same random bytes, so a pad byte that only one kernel writes
      // shows up as a difference.
      for (auto& b : vec) b = static_cast<uint8_t>(rng());
      std::vector<uint8_t> sca = vec;
      for (int32_t threshold : {0, 1}) {
        if (s.vector) {
          // Only the gamut kernels take a threshold, so the others run once.
          if (threshold) continue;
          s.vector(in.data(), vec.data(), count, block);
          s.scalar(in.data(), sca.data(), count, block);
        } else {
          s.vectorGamut(in.data(), vec.data(), count, block, threshold);
          s.scalarGamut(in.data(), sca.data(), count, block, threshold);
        }
        ASSERT_EQ(vec, sca) << "slot " << s.slot << " count " << count << " threshold " << threshold;
      }
    }
  }
}

// Every combination of values at the grid's ends and cell edges in each channel: the last
// cells of every axis, node pairs at a slab's end, zero fractions and fraction ties.
TEST(OptimizedKernelsAvx2, BitIdenticalAtTheGridsEdges) {
  if (!CpuFeatureUsable(CpuFeature::kAvx2)) GTEST_SKIP() << "no AVX2 on this processor";
  const uint8_t values[] = {0, 1, 16, 17, 127, 128, 238, 239, 240, 247, 248, 254, 255};
  constexpr uint32_t kValues = sizeof values;
  for (const VectorSlot& s : kVectorSlots) {
    // The edge values are bytes, so slots with 16-bit input pixels are left out.
    if (s.in != 4) continue;
    std::mt19937 rng(s.slot + 1000);
    SlotBlock sb(s, rng);
    const uint32_t channels = s.axes == 4 ? 4 : 3;
    uint32_t count = 1;
    // Thirteen values give 2197 pixels for three channels and 28561 for four.
    for (uint32_t k = 0; k < channels; ++k) count *= kValues;
    std::vector<uint8_t> in(static_cast<size_t>(count) * 4);
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t rest = i;
      uint8_t* px = in.data() + static_cast<size_t>(i) * 4;
      // Stays as a random pad for three channels. With four, the loop below overwrites it.
      px[0] = static_cast<uint8_t>(rng());
      // Reads i as a base-13 number with one digit per channel, lowest first: i = 14 gives digits
      // 1, 1, 0 and so the values 1, 1, 0.
      for (uint32_t k = 0; k < channels; ++k, rest /= kValues) px[4 - channels + k] = values[rest % kValues];
    }
    std::vector<uint8_t> vec(static_cast<size_t>(count) * s.out, 0x5A), sca = vec;
    if (s.vector) {
      s.vector(in.data(), vec.data(), count, sb.bytes);
      s.scalar(in.data(), sca.data(), count, sb.bytes);
    } else {
      s.vectorGamut(in.data(), vec.data(), count, sb.bytes, 0);
      s.scalarGamut(in.data(), sca.data(), count, sb.bytes, 0);
    }
    ASSERT_EQ(vec, sca) << "slot " << s.slot;
  }
}

TEST(OptimizedKernelsAvx2, MatrixKernelsBitIdenticalToScalar) {
  if (!CpuFeatureUsable(CpuFeature::kAvx2)) GTEST_SKIP() << "no AVX2 on this processor";
  std::mt19937 rng(149);
  auto b147 = std::make_unique<MatrixCurvesKernelBlock>();
  auto b148 = std::make_unique<CurvesMatrixKernelBlock>();
  auto b149 = std::make_unique<CurvesMatrixCurvesKernelBlock>();
  for (int trial = 0; trial < 6; ++trial) {
    // Full-range coefficients and curves reach both clamps and sums past 2^31.
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) {
        // The first three trials draw any 16-bit value, the later ones -4000 to 15999. The
        // subtraction wraps in unsigned arithmetic, and the cast brings back the negative numbers.
        const int16_t m = trial < 3 ? static_cast<int16_t>(rng()) : static_cast<int16_t>(rng() % 20000 - 4000);
        b147->matrix[r][k] = b148->matrix[r][k] = b149->matrix[r][k] = m;
      }
    // Odd trials use random curve entries, even ones a straight ramp from 0 to 16320. The same
    // values go to both blocks that have input curves.
    for (int k = 0; k < 3; ++k)
      for (int v = 0; v < 256; ++v)
        b148->inputCurves[k][v] = b149->inputCurves[k][v] =
            static_cast<uint16_t>(trial % 2 ? rng() : static_cast<uint32_t>(v) * 64);
    // Each output table has 4097 entries, so an index of 4096 is still inside it.
    for (int k = 0; k < 3; ++k)
      for (int e = 0; e < 4097; ++e) b147->outputTables[k][e] = b149->outputTables[k][e] = static_cast<uint8_t>(rng());
    const struct {
      OptimizedKernelFn vector, scalar;
      const void* block;
      uint32_t in, out;
    } kernels[] = {{XYZtoMatrixRGBKernelAvx2, XYZtoMatrixRGBKernel, b147.get(), 8, 4},
                   {MatrixRGBtoXYZKernelAvx2, MatrixRGBtoXYZKernel, b148.get(), 4, 8},
                   {MatrixRGBtoRGBKernelAvx2, MatrixRGBtoRGBKernel, b149.get(), 4, 4}};
    for (const auto& k : kernels) {
      for (uint32_t count : {1u, 8u, 13u, 500u}) {
        const std::vector<uint8_t> in = RandomPixels(rng, count, k.in);
        std::vector<uint8_t> vec(static_cast<size_t>(count) * k.out);
        for (auto& b : vec) b = static_cast<uint8_t>(rng());
        std::vector<uint8_t> sca = vec;
        k.vector(in.data(), vec.data(), count, k.block);
        k.scalar(in.data(), sca.data(), count, k.block);
        ASSERT_EQ(vec, sca) << "trial " << trial << " count " << count;
      }
    }
  }
}

// The kernel table takes each vector variant once, when it is filled.
TEST(OptimizedKernelsAvx2, ChosenByTheKernelTable) {
  EnsureKernelTable();
  const QORKernelTable chosen = ChosenKernelTable();
  // The expectations follow the processor alone, so they hold only while the scalar switch is off.
  const bool avx2 = CpuFeatureUsable(CpuFeature::kAvx2);
  EXPECT_EQ(chosen.RGBtoRGBKernel, avx2 ? &RGBtoRGBKernelAvx2 : &RGBtoRGBKernel);
  EXPECT_EQ(chosen.CMYKtoRGBSimplexKernel, avx2 ? &CMYKtoRGBSimplexKernelAvx2 : &CMYKtoRGBSimplexKernel);
  EXPECT_EQ(chosen.MatrixRGBtoRGBKernel, avx2 ? &MatrixRGBtoRGBKernelAvx2 : &MatrixRGBtoRGBKernel);
  EXPECT_EQ(chosen.CMYKGamutKernel, avx2 ? &CMYKGamutKernelAvx2 : &CMYKGamutKernel);
  EXPECT_EQ(chosen.RGBtoRGBOverRangeKernel, &RGBtoRGBOverRangeKernel);  // float kernels stay scalar
}

}  // namespace
#endif
