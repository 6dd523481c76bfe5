// Edge cases of the optimized-transform kernels (slots 147..175) on small hand-made tables.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "kernels/kernel_table.h"
#include "kernels/optimized_kernel_blocks.h"
#include "kernels/optimized_kernel_math.h"
#include "kernels/optimized_kernels.h"
#include "optimized_tables.h"

namespace {

// ---- Table kernels: one row per slot ---------------------------------------------------------

enum class Src { kRGB, kLab, kLabGamut, kXYZ, kCMYK };
enum class Dst { kPadded, kCurves, kXYZ, kFour, kOne };

struct TableSlot {
  uint32_t slot;
  OptimizedKernelFn kernel;
  GamutKernelFn gamut;
  uint32_t nodes, axes, nodeBytes;
  bool curves, simplex;
  Src src;
  Dst dst;
};

uint32_t OutBytes(Dst d) { return d == Dst::kXYZ ? 8 : (d == Dst::kOne ? 1 : 4); }

// clang-format off
const TableSlot kTableSlots[] = {
    {150, LabToRGBKernel,         nullptr, 25, 3, 3, false, false, Src::kLab,  Dst::kCurves},
    {151, LabToRGBTetraKernel,    nullptr, 25, 3, 3, false, true,  Src::kLab,  Dst::kCurves},
    {152, XYZtoRGBKernel,         nullptr, 25, 3, 3, false, false, Src::kXYZ,  Dst::kCurves},
    {153, XYZtoRGBTetraKernel,    nullptr, 25, 3, 3, false, true,  Src::kXYZ,  Dst::kCurves},
    {154, RGBtoLabKernel,         nullptr, 25, 3, 3, true,  false, Src::kRGB,  Dst::kPadded},
    {155, RGBtoXYZKernel,         nullptr, 25, 3, 3, true,  false, Src::kRGB,  Dst::kXYZ},
    {156, RGBtoXYZTetraKernel,    nullptr, 25, 3, 3, true,  true,  Src::kRGB,  Dst::kXYZ},
    {157, RGBtoRGBKernel,         nullptr, 16, 3, 3, true,  false, Src::kRGB,  Dst::kPadded},
    {159, RGBtoRGBTetraKernel,    nullptr, 16, 3, 3, true,  true,  Src::kRGB,  Dst::kPadded},
    {161, RGBtoGrayKernel,        nullptr, 16, 3, 1, true,  false, Src::kRGB,  Dst::kOne},
    {162, LabToLabKernel,         nullptr, 25, 3, 3, false, false, Src::kLab,  Dst::kPadded},
    {163, LabToXYZKernel,         nullptr, 25, 3, 3, false, false, Src::kLab,  Dst::kXYZ},
    {165, CMYKtoLabKernel,        nullptr, 9,  4, 3, true,  false, Src::kCMYK, Dst::kPadded},
    {166, CMYKtoXYZKernel,        nullptr, 9,  4, 3, true,  false, Src::kCMYK, Dst::kXYZ},
    {167, CMYKtoXYZSimplexKernel, nullptr, 9,  4, 3, true,  true,  Src::kCMYK, Dst::kXYZ},
    {168, CMYKtoRGBKernel,        nullptr, 9,  4, 4, false, false, Src::kCMYK, Dst::kPadded},
    {169, CMYKtoRGBSimplexKernel, nullptr, 9,  4, 4, false, true,  Src::kCMYK, Dst::kPadded},
    {170, RGBtoCMYKKernel,        nullptr, 25, 3, 4, false, false, Src::kRGB,  Dst::kFour},
    {171, CMYKtoCMYKKernel,       nullptr, 16, 4, 4, false, false, Src::kCMYK, Dst::kFour},
    {172, XYZtoCMYKKernel,        nullptr, 25, 3, 4, false, false, Src::kXYZ,  Dst::kFour},
    {173, nullptr, LabGamutKernel,         33, 3, 1, false, false, Src::kLabGamut, Dst::kOne},
    {174, nullptr, RGBGamutKernel,         32, 3, 1, false, false, Src::kRGB,  Dst::kOne},
    {175, nullptr, CMYKGamutKernel,        16, 4, 1, false, false, Src::kCMYK, Dst::kOne},
};
// clang-format on

// A table block laid out as the slot's class fills it: input curves (identity unless given),
// slab pointers, and for the output-curve slots three output curves.
struct Harness {
  const TableSlot& s;
  TestSlabs slabs;
  alignas(8) std::array<uint8_t, 4096> block{};
  uint8_t outputCurves[3][256];

  Harness(const TableSlot& slot, const NodeFn& nodes, uint32_t seed = 1)
      : s(slot), slabs(slot.nodes, slot.axes, slot.nodeBytes, nodes) {
    size_t at = 0;
    if (s.curves) {
      uint16_t curves[4][256];
      IdentityCurves(curves, s.axes);
      std::memcpy(block.data(), curves, s.axes * 512);
      at = s.axes * 512;
    }
    for (uint32_t k = 0; k < s.nodes; ++k) {
      const uint8_t* p = slabs.pages[k].data();
      std::memcpy(block.data() + at + 8 * k, &p, sizeof p);
    }
    std::mt19937 rng(seed);
    for (auto& c : outputCurves)
      for (auto& v : c) v = static_cast<uint8_t>(rng());
    if (s.dst == Dst::kCurves) std::memcpy(block.data() + 200, outputCurves, sizeof outputCurves);
  }

  void Run(const void* in, void* out, uint32_t count, int32_t threshold = 0) const {
    if (s.gamut) {
      s.gamut(in, out, count, block.data(), threshold);
    } else {
      s.kernel(in, out, count, block.data());
    }
  }

  const uint8_t* Node(const uint32_t* idx) const {
    uint32_t offset = 0;
    for (uint32_t k = 1; k < s.axes; ++k) offset = offset * s.nodes + idx[k];
    return slabs.pages[idx[0]].data() + offset * s.nodeBytes;
  }

  // The destination pixel that node bytes n give (pad word 0x5A5A for 'PXYZ').
  std::vector<uint8_t> Expected(const uint8_t* n) const {
    switch (s.dst) {
      case Dst::kPadded: return {0, n[0], n[1], n[2]};
      case Dst::kCurves: return {0, outputCurves[0][n[0]], outputCurves[1][n[1]], outputCurves[2][n[2]]};
      case Dst::kFour: return {n[0], n[1], n[2], n[3]};
      case Dst::kOne: return {n[0]};
      case Dst::kXYZ: {
        const uint8_t lab[4] = {0, n[0], n[1], n[2]};
        std::vector<uint8_t> xyz(8, 0x5A);
        StandardLabToXYZKernel(lab, xyz.data(), 1, nullptr);
        return xyz;
      }
    }
    return {};
  }
};

// Source pixels that sit on (or within rounding of) the first or last node of each axis.
struct Corner {
  std::vector<uint8_t> pixel;
  std::array<uint32_t, 4> node;
};

std::vector<Corner> Corners(const TableSlot& s) {
  const uint32_t last = s.nodes - 1;
  auto xyz = [](uint16_t v) {
    std::vector<uint8_t> p(8, 0);
    for (int k = 1; k < 4; ++k) std::memcpy(p.data() + 2 * k, &v, 2);
    return p;
  };
  switch (s.src) {
    case Src::kRGB: return {{{0, 0, 0, 0}, {0, 0, 0, 0}}, {{0, 255, 255, 255}, {last, last, last, 0}}};
    case Src::kCMYK: return {{{0, 0, 0, 0}, {0, 0, 0, 0}}, {{255, 255, 255, 255}, {last, last, last, last}}};
    case Src::kLab: return {{{0, 0, 128, 128}, {0, 12, 12, 0}}, {{0, 255, 128, 128}, {24, 12, 12, 0}}};
    case Src::kLabGamut: return {{{0, 0, 128, 128}, {0, 16, 16, 0}}, {{0, 255, 128, 128}, {32, 16, 16, 0}}};
    case Src::kXYZ: return {{xyz(0), {0, 12, 12, 0}}, {xyz(32768), {24, 12, 12, 0}}};
  }
  return {};
}

TEST(OptimizedKernels, CountZeroTouchesNothing) {
  EnsureKernelTable();
  alignas(8) uint8_t block[16384] = {};
  for (uint32_t slot = kSlotOptimizedFirst; slot < kSlotMixerFirst; ++slot) {
    void* fn;
    std::memcpy(&fn, reinterpret_cast<const unsigned char*>(&gKernelTable) + slot * sizeof(void*), sizeof fn);
    ASSERT_NE(fn, nullptr) << slot;
    std::vector<uint8_t> in(64, 0x33), out(64, 0xA5);
    if (slot >= 173) {
      reinterpret_cast<GamutKernelFn>(fn)(in.data(), out.data(), 0, block, 1);
    } else {
      reinterpret_cast<OptimizedKernelFn>(fn)(in.data(), out.data(), 0, block);
    }
    EXPECT_EQ(out, std::vector<uint8_t>(64, 0xA5)) << slot;
  }
}

// A pixel on the first or last node of every axis returns that node's bytes; the quadrilinear
// and trilinear kernels read no far node there (each slab is its own exact allocation), and the
// simplex forms' small weight toward the neighbour never changes an 8-bit result.
TEST(OptimizedKernels, PixelsOnCornerNodesReturnTheNodeBytes) {
  for (const TableSlot& s : kTableSlots) {
    for (uint32_t seed : {1u, 2u, 3u}) {
      const Harness h(s, RandomNodes(seed), seed);
      for (const Corner& c : Corners(s)) {
        std::vector<uint8_t> out(OutBytes(s.dst), 0x5A);
        h.Run(c.pixel.data(), out.data(), 1);
        EXPECT_EQ(out, h.Expected(h.Node(c.node.data()))) << "slot " << s.slot << " node " << c.node[0];
      }
    }
  }
}

// Tetrahedral and simplex kernels are symmetric in inputs that share a position formula:
// swapping two inputs in the table and in the pixel gives the same result. With equal
// fractions (the pixel's two channels equal) this takes the tie in the other order.
TEST(OptimizedKernels, SimplexResultsDoNotDependOnTheOrderOfTies) {
  struct Swap {
    uint32_t slot, a, b;
  } swaps[] = {{151, 1, 2}, {156, 0, 1}, {156, 1, 2}, {159, 0, 2}, {167, 0, 3}, {167, 2, 3}, {169, 1, 2}, {169, 0, 1}};
  for (const Swap& w : swaps) {
    const TableSlot& s = *std::find_if(std::begin(kTableSlots), std::end(kTableSlots),
                                       [&](const TableSlot& t) { return t.slot == w.slot; });
    const NodeFn base = RandomNodes(w.slot);
    TestSlabs original(s.nodes, s.axes, s.nodeBytes, base);
    const Harness h(s, [&](const uint32_t* idx, uint32_t ch) {
      uint32_t j[4] = {idx[0], idx[1], idx[2], s.axes > 3 ? idx[3] : 0};
      std::swap(j[w.a], j[w.b]);
      uint32_t offset = 0;
      for (uint32_t k = 1; k < s.axes; ++k) offset = offset * s.nodes + j[k];
      return original.pages[j[0]][offset * s.nodeBytes + ch];
    });
    Harness plain(s, [&](const uint32_t* idx, uint32_t ch) {
      uint32_t offset = 0;
      for (uint32_t k = 1; k < s.axes; ++k) offset = offset * s.nodes + idx[k];
      return original.pages[idx[0]][offset * s.nodeBytes + ch];
    });
    const uint32_t first = s.src == Src::kCMYK ? 0 : 1;  // byte of input 0
    std::mt19937 rng(w.slot * 7 + w.a);
    for (int i = 0; i < 2000; ++i) {
      uint8_t px[4];
      for (auto& v : px) v = static_cast<uint8_t>(rng());
      if (i % 2 == 0) px[first + w.b] = px[first + w.a];  // a tie between the swapped inputs
      if (i % 3 == 0) px[first + (w.a + 1) % s.axes] = px[first + w.a];
      uint8_t swapped[4];
      std::memcpy(swapped, px, 4);
      std::swap(swapped[first + w.a], swapped[first + w.b]);
      std::vector<uint8_t> o1(OutBytes(s.dst), 0), o2(OutBytes(s.dst), 0);
      plain.Run(px, o1.data(), 1);
      h.Run(swapped, o2.data(), 1);
      ASSERT_EQ(o1, o2) << "slot " << s.slot << " pixel " << int(px[0]) << "," << int(px[1]) << "," << int(px[2])
                        << "," << int(px[3]);
    }
  }
}

// On a table whose channel k is 16 x (node index along input k), every scheme reproduces the
// position: channel k = 16 c + ((16 f + 16384) >> 15) for cell c and fraction f of input k.
TEST(OptimizedKernels, LinearTablesGiveThePositionOfEachInput) {
  // 16 per node overflows a byte past node 15: the 25-node grid takes 10 per node.
  for (const TableSlot& s : kTableSlots) {
    if (s.slot != 157 && s.slot != 159 && s.slot != 162 && s.slot != 168 && s.slot != 169) continue;
    const uint32_t scale = s.nodes > 16 ? 10 : 16;
    const Harness h(s, LinearNodes(scale));
    auto expect = [&](uint32_t p) { return scale * (p >> 15) + ((scale * (p & 0x7FFF) + 16384) >> 15); };
    for (uint32_t v : {0u, 1u, 100u, 127u, 128u, 200u, 254u, 255u}) {
      uint8_t px[4] = {0, static_cast<uint8_t>(v), static_cast<uint8_t>(255 - v), static_cast<uint8_t>(v / 2)};
      if (s.src == Src::kCMYK) px[0] = static_cast<uint8_t>(v ^ 0x55);
      uint8_t out[4] = {};
      h.Run(px, out, 1);
      for (uint32_t k = 0; k < 3; ++k) {
        const uint32_t code = s.src == Src::kCMYK ? px[k] : px[k + 1];
        const uint32_t w8 = (257 * code + 1) >> 1;
        uint32_t p;
        switch (s.slot) {
          case 157: p = w8 * 15; break;
          case 159: p = (w8 * 15359) >> 10; break;
          case 162: p = k == 0 ? w8 * 24 : code * 3072; break;
          case 168: p = w8 * 8; break;
          default: p = code * 1028; break;  // 169
        }
        const uint32_t at = s.dst == Dst::kPadded ? k + 1 : k;
        EXPECT_EQ(out[at], expect(p)) << "slot " << s.slot << " code " << code << " input " << k;
      }
    }
  }
}

// ---- Lab to XYZ back end and XYZ to Lab front end ---------------------------------------------

TEST(OptimizedKernels, LStarTablesFollowTheCieFunctions) {
  for (uint32_t i = 0; i < 1334; ++i) {
    const double l = i * 32 / 327.68;
    const double y = l > 8 ? std::pow((l + 16) / 116, 3) : l / (24389.0 / 27.0);
    EXPECT_EQ(kLStarToXYZTable[i], std::min(65535.0, std::floor(32768 * y + 0.5))) << i;
  }
  for (uint32_t i = 0; i < 2049; ++i) {
    const double y = i * 32 / 32768.0;
    const double l = y > 216.0 / 24389.0 ? 116 * std::cbrt(y) - 16 : y * (24389.0 / 27.0);
    EXPECT_EQ(kXYZToLStarTable[i], std::floor(327.68 * l + 0.5)) << i;
  }
  EXPECT_EQ(kLStarToXYZTable[1024], 32768);
  EXPECT_EQ(kLStarToXYZTable[1333], 65535);
  EXPECT_EQ(kXYZToLStarTable[1], 289);
  EXPECT_EQ(kXYZToLStarTable[1024], 32768);
  EXPECT_EQ(kXYZToLStarTable[2048], 42648);
}

TEST(OptimizedKernels, StandardLabToXYZBackEnd) {
  const struct {
    uint8_t l, a, b;
    uint16_t x, y, z;
  } cases[] = {
      {255, 128, 128, 32768, 32768, 32768},  // white
      {0, 128, 128, 0, 0, 0},                // black
      {0, 0, 128, 0, 0, 0},                  // argument of X below 1
      {255, 128, 0, 32768, 32768, 65535},    // Z beyond the table's end
  };
  for (const auto& c : cases) {
    const uint8_t in[4] = {0x77, c.l, c.a, c.b};
    uint16_t out[4] = {0x1234, 0, 0, 0};
    StandardLabToXYZKernel(in, out, 1, nullptr);
    EXPECT_EQ(out[0], 0x1234) << "pad";
    EXPECT_EQ(out[1], c.x) << int(c.l) << "," << int(c.a) << "," << int(c.b);
    EXPECT_EQ(out[2], c.y);
    EXPECT_EQ(out[3], c.z);
  }
}

// Slot 172 over a table whose bytes are 10 x the node index along L, a, b shows where the front
// end puts an XYZ pixel.
TEST(OptimizedKernels, XYZFrontEndOnTheLabGrid) {
  const TableSlot& s = *std::find_if(std::begin(kTableSlots), std::end(kTableSlots),
                                     [](const TableSlot& t) { return t.slot == 172; });
  const Harness h(s, LinearNodes(10));
  const struct {
    uint16_t x, y, z;
    uint8_t l, a, b;
  } cases[] = {
      {32768, 32768, 32768, 240, 120, 120},  // white: node (24, 12, 12)
      {65535, 65535, 65535, 240, 120, 120},  // above white: L clamps to 32768
      {0, 0, 0, 0, 120, 120},                // black
      {65535, 0, 0, 0, 240, 120},            // a clamps to 32768
      {0, 0, 65535, 0, 120, 0},              // b clamps to 0
  };
  for (const auto& c : cases) {
    const uint16_t in[4] = {0, c.x, c.y, c.z};
    uint8_t out[4] = {};
    h.Run(in, out, 1);
    EXPECT_EQ(out[0], c.l) << c.x << "," << c.y << "," << c.z;
    EXPECT_EQ(out[1], c.a);
    EXPECT_EQ(out[2], c.b);
    EXPECT_EQ(out[3], 0);
  }
}

// ---- Gamut threshold -----------------------------------------------------------------------

TEST(OptimizedKernels, GamutThreshold) {
  for (const TableSlot& s : kTableSlots) {
    if (!s.gamut) continue;
    for (uint8_t level : {uint8_t{127}, uint8_t{128}, uint8_t{3}, uint8_t{250}}) {
      const Harness h(s, [level](const uint32_t*, uint32_t) { return level; });
      const uint8_t in[8] = {0, 17, 99, 201, 0, 250, 3, 128};
      uint8_t out[2] = {};
      h.Run(in, out, 2, 0);
      EXPECT_EQ(out[0], level) << s.slot;
      EXPECT_EQ(out[1], level) << s.slot;
      h.Run(in, out, 2, 1);
      EXPECT_EQ(out[0], level < 128 ? 0 : 255) << s.slot;
      EXPECT_EQ(out[1], level < 128 ? 0 : 255) << s.slot;
    }
  }
}

// ---- One-pixel cache ------------------------------------------------------------------------

// A cached pixel copies the previous destination pixel whole; a computed 'PXYZ' pixel leaves
// its pad word alone. So the pads show which pixels were computed.
TEST(OptimizedKernels, OnePixelCacheByKeyOfEachSourceForm) {
  const struct {
    uint32_t slot;
    std::vector<uint32_t> pixels;  // as little-endian words
    std::vector<uint16_t> pads;    // expected pads; computed pixels keep 100 + index
  } cases[] = {
      // trilinear on 'prgb': bytes 1..3 only, so a pad-only change reuses the result
      {155, {0x80402000, 0x80402000, 0x80402011, 0x01020300, 0x80402000}, {100, 100, 100, 103, 104}},
      // tetrahedral: the whole pixel
      {156, {0x80402000, 0x80402000, 0x80402011, 0x01020300, 0x80402000}, {100, 100, 102, 103, 104}},
      {163, {0x80808000, 0x80808001, 0x80808000}, {100, 100, 100}},
      {164, {0x80808000, 0x80808001, 0x70808000, 0x70808000}, {100, 100, 102, 102}},
      // four inputs: all 32 bits are channels
      {166, {0x11223344, 0x11223344, 0x11223345, 0x11223344, 0x11223344}, {100, 100, 102, 103, 103}},
      {167, {0x11223344, 0x11223344, 0x11223345}, {100, 100, 102}},
  };
  alignas(8) uint8_t matrixBlock[2048] = {};
  for (const auto& c : cases) {
    const TableSlot* s = nullptr;
    for (const TableSlot& t : kTableSlots)
      if (t.slot == c.slot) s = &t;
    const uint32_t n = static_cast<uint32_t>(c.pixels.size());
    std::vector<uint16_t> out(4 * n);
    for (uint32_t i = 0; i < n; ++i) out[4 * i] = static_cast<uint16_t>(100 + i);
    if (s) {
      Harness(*s, RandomNodes(5)).Run(c.pixels.data(), out.data(), n);
    } else {
      StandardLabToXYZKernel(c.pixels.data(), out.data(), n, matrixBlock);
    }
    for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(out[4 * i], c.pads[i]) << "slot " << c.slot << " pixel " << i;
    // Every pixel still has its own colour.
    for (uint32_t i = 1; i < n; ++i) {
      std::vector<uint16_t> single(4, 0);
      if (s) {
        Harness(*s, RandomNodes(5)).Run(&c.pixels[i], single.data(), 1);
      } else {
        StandardLabToXYZKernel(&c.pixels[i], single.data(), 1, matrixBlock);
      }
      EXPECT_EQ(0, std::memcmp(&single[1], &out[4 * i + 1], 6)) << "slot " << c.slot << " pixel " << i;
    }
  }
}

// ---- Matrix kernels --------------------------------------------------------------------------

// Output table r entry e = 10 r + (e % 7), except e = 4096: 200 + r. Rows: a huge positive sum
// (three u16 x 32767: past 2^31), a negative one, and a plain one.
TEST(OptimizedKernels, MatrixKernelsClampBothWays) {
  auto fillTables = [](uint8_t (*t)[4097]) {
    for (uint32_t r = 0; r < 3; ++r) {
      for (uint32_t e = 0; e < 4096; ++e) t[r][e] = static_cast<uint8_t>(10 * r + e % 7);
      t[r][4096] = static_cast<uint8_t>(200 + r);
    }
  };
  const int16_t rows[3][3] = {{32767, 32767, 32767}, {-32768, 0, 0}, {8192, 0, 0}};
  {  // 147: 'PXYZ' in; the third row is X itself (13 fraction bits): X 16384 -> index 2048
    MatrixCurvesKernelBlock b{};
    std::memcpy(b.matrix, rows, sizeof rows);
    fillTables(b.outputTables);
    const uint16_t in[8] = {9, 65535, 65535, 65535, 0, 16384, 1, 1};
    uint8_t out[8];
    XYZtoMatrixRGBKernel(in, out, 2, &b);
    const uint8_t expected[8] = {0, 200, 10, 202, 0, 200, 10, static_cast<uint8_t>(20 + 2048 % 7)};
    EXPECT_EQ(0, std::memcmp(out, expected, 8));
  }
  // 148 and 149: curves[k][v] = 257 v (full 16-bit range).
  const int16_t rows14[3][3] = {{32767, 32767, 32767}, {-32768, 0, 0}, {16384, 0, 0}};
  {
    CurvesMatrixKernelBlock b{};
    for (auto& c : b.inputCurves)
      for (uint32_t v = 0; v < 256; ++v) c[v] = static_cast<uint16_t>(257 * v);
    std::memcpy(b.matrix, rows14, sizeof rows14);
    const uint8_t in[8] = {0, 255, 255, 255, 0, 64, 0, 0};
    uint16_t out[8] = {7, 0, 0, 0, 8, 0, 0, 0};
    MatrixRGBtoXYZKernel(in, out, 2, &b);
    // 64 -> 16448; x 16384, + 4096, >> 13 = 32896.
    const uint16_t expected[8] = {7, 65535, 0, 65535, 8, 65535, 0, 32896};
    EXPECT_EQ(0, std::memcmp(out, expected, sizeof out));
  }
  {
    auto b = std::make_unique<CurvesMatrixCurvesKernelBlock>();
    for (auto& c : b->inputCurves)
      for (uint32_t v = 0; v < 256; ++v) c[v] = static_cast<uint16_t>(257 * v);
    std::memcpy(b->matrix, rows14, sizeof rows14);
    fillTables(b->outputTables);
    const uint8_t in[8] = {0, 255, 255, 255, 0, 64, 0, 0};
    uint8_t out[8];
    MatrixRGBtoRGBKernel(in, out, 2, b.get());
    // 16448 x 16384 + 32768 >> 16 = 4112 -> 4096.
    const uint8_t expected[8] = {0, 200, 10, 202, 0, 200, 10, 202};
    EXPECT_EQ(0, std::memcmp(out, expected, 8));
  }
}

// ---- Over-range float kernels -----------------------------------------------------------------

// The grid nodes' input values: -1, -2/3, -1/3, then 0 to 1 by 1/16, 1.25 to 2 by 1/4, 2.5 to 6
// by 1/2. A table holding them as node values is the identity.
std::vector<float> OverRangeNodeValues() {
  std::vector<float> v = {-1.0f, -2.0f / 3, -1.0f / 3};
  for (int k = 0; k <= 16; ++k) v.push_back(k / 16.0f);
  for (float x : {1.25f, 1.5f, 1.75f, 2.0f}) v.push_back(x);
  for (int k = 5; k <= 12; ++k) v.push_back(k / 2.0f);
  return v;
}

TEST(OptimizedKernels, OverRangeKernelsMapTheShapedRange) {
  const std::vector<float> node = OverRangeNodeValues();
  ASSERT_EQ(node.size(), 32u);
  std::vector<std::vector<float>> slabs(32, std::vector<float>(32 * 32 * 3));
  OverRangeBlock b{};
  const float shaper[9] = {0.0f, 3 / 31.0f, 19 / 31.0f, 23 / 31.0f, 25 / 31.0f, 27 / 31.0f, 29 / 31.0f, 1.0f, 1.0f};
  std::memcpy(b.shaper, shaper, sizeof shaper);
  for (uint32_t i0 = 0; i0 < 32; ++i0) {
    for (uint32_t i1 = 0; i1 < 32; ++i1)
      for (uint32_t i2 = 0; i2 < 32; ++i2) {
        float* n = &slabs[i0][(i1 * 32 + i2) * 3];
        n[0] = node[i0];
        n[1] = node[i1];
        n[2] = node[i2];
      }
    b.slabs[i0] = reinterpret_cast<const uint8_t*>(slabs[i0].data());
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float in, out, tolerance;
  } cases[] = {
      {-1.0f, -1.0f, 0},  {-7.5f, -1.0f, 0}, {nan, -1.0f, 0},   {6.0f, 6.0f, 0},       {1e30f, 6.0f, 0},
      {0.0f, 0.0f, 1e-6f}, {1.0f, 1.0f, 1e-6f}, {0.3f, 0.3f, 1e-5f}, {-0.5f, -0.5f, 1e-5f}, {4.2f, 4.2f, 1e-5f},
  };
  for (OptimizedKernelFn k : {RGBtoRGBOverRangeKernel, RGBtoRGBOverRangeTetraKernel}) {
    for (const auto& c : cases) {
      const float in[4] = {0, c.in, 0.5f, c.in};
      float out[4] = {42.0f, 0, 0, 0};
      k(in, out, 1, &b);
      EXPECT_EQ(out[0], 42.0f) << "pad";
      EXPECT_NEAR(out[1], c.out, c.tolerance) << c.in;
      EXPECT_NEAR(out[2], 0.5f, 1e-6f);
      EXPECT_NEAR(out[3], c.out, c.tolerance) << c.in;
    }
  }
}

}  // namespace
