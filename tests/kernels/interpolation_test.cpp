// Table interpolation kernels against double-precision references (trilinear and
// quadrilinear as weighted corner sums, tetrahedral and simplex by sorting the fractions),
// the kernel choice of InterpolateCLUT, extrapolation, and hostile inputs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "kernels/cpu_features.h"
#include "kernels/interpolation_avx2.h"
#include "kernels/interpolation_kernels.h"
#include "kernels/kernel_table.h"
#include "kernels/pipeline_records.h"
#include "qor/fourcc.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A table with random entries, sized exactly so that ASan sees any read past the grid.
struct Table {
  // Only one of the two vectors is filled, and Entry tells them apart by e16 being empty.
  std::vector<uint16_t> e16;
  std::vector<float> e32;
  CLUTParameterBlock block{};

  // The block points into the vectors, so they must not be resized after construction; changing
  // entries in place is fine.
  Table(uint32_t space, std::vector<uint32_t> grid, uint32_t outputs, bool isFloat, uint32_t seed) {
    block.inputSpace = space;
    block.outputSpace = FourCC("RGB ");
    block.inputs = static_cast<uint32_t>(grid.size());
    block.outputs = outputs;
    size_t nodes = 1;
    // The comma keeps both steps in the loop's single statement: {5, 9, 3} gives 135 nodes.
    for (size_t i = 0; i < grid.size(); ++i) block.gridPoints[i] = grid[i], nodes *= grid[i];
    std::mt19937 rng(seed);
    if (isFloat) {
      // Float entries reach beyond 0..1, so a kernel that clamped its results would be noticed.
      std::uniform_real_distribution<float> d(-0.2f, 1.2f);
      e32.resize(nodes * outputs);
      for (float& v : e32) v = d(rng);
      block.entries32 = e32.data();
    } else {
      std::uniform_int_distribution<int> d(0, 65535);
      e16.resize(nodes * outputs);
      for (uint16_t& v : e16) v = static_cast<uint16_t>(d(rng));
      block.entries16 = e16.data();
    }
  }

  uint32_t n() const { return block.inputs; }
  uint32_t m() const { return block.outputs; }
  // Integer entries are scaled so that 65535 is 1.0; float entries are used as stored.
  double Entry(size_t index) const { return e16.empty() ? e32[index] : e16[index] / 65535.0; }
  // The last input varies fastest. With grid {5, 9, 3} and two outputs the strides are 54, 6 and 2
  // entries.
  size_t Stride(uint32_t i) const {
    size_t s = m();
    for (uint32_t j = i + 1; j < n(); ++j) s *= block.gridPoints[j];
    return s;
  }
  // Cell limited to [0, g - 2], fraction unbounded (extrapolation), as the kernels define it.
  void Cell(const double* x, size_t* c, double* f) const {
    for (uint32_t i = 0; i < n(); ++i) {
      const double pos = (block.gridPoints[i] - 1.0) * x[i];
      // Stopping at g - 2 leaves a node above every cell. With 17 points, x = 1.0 is position 16,
      // which becomes cell 15 with fraction 1.0, and x = -0.1 is position -1.6, which becomes cell
      // 0 with fraction -1.6.
      const double lim = std::clamp(std::trunc(pos), 0.0, block.gridPoints[i] - 2.0);
      c[i] = static_cast<size_t>(lim);
      f[i] = pos - lim;
    }
  }
};

// Multilinear: the sum over all 2^n corners of the product of the weights.
double Multilinear(const Table& t, const double* x, uint32_t k) {
  size_t c[16];
  double f[16];
  t.Cell(x, c, f);
  double y = 0;
  for (uint32_t corner = 0; corner < (1u << t.n()); ++corner) {
    double w = 1;
    size_t index = 0;
    for (uint32_t i = 0; i < t.n(); ++i) {
      // The highest bit of corner belongs to input 0: with three inputs, corner 4 is the upper
      // node on the first axis only.
      const bool up = (corner >> (t.n() - 1 - i)) & 1;
      w *= up ? f[i] : 1 - f[i];
      // c + 1 is at most g - 1, so the upper corner is always a node of the grid.
      index += (c[i] + up) * t.Stride(i);
    }
    y += w * t.Entry(index + k);
  }
  return y;
}

// Simplex (Kuhn) interpolation: walk from the base node along the inputs in falling order of
// their fractions. Tetrahedral interpolation is the three-input case.
double Simplex(const Table& t, const double* x, uint32_t k, bool clampInputs) {
  double xc[16];
  // Clamping happens before the cell is found, so a clamped input of 1.5 behaves exactly like 1.0.
  for (uint32_t i = 0; i < t.n(); ++i) xc[i] = clampInputs ? std::clamp(x[i], 0.0, 1.0) : x[i];
  size_t c[16];
  double f[16];
  t.Cell(xc, c, f);
  std::vector<uint32_t> order(t.n());
  std::iota(order.begin(), order.end(), 0u);
  // Ties keep the order of the inputs, but the result does not depend on it: steps with equal
  // fractions add up to the same sum, whichever node lies between them.
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return f[a] > f[b]; });
  size_t node = 0;
  for (uint32_t i = 0; i < t.n(); ++i) node += c[i] * t.Stride(i);
  double y = t.Entry(node + k);
  // Visits n + 1 nodes, not all 2^n corners. With fractions 0.2, 0.7 and 0.5 it steps along input
  // 1, then 2, then 0, each step adding the difference between its two nodes times its fraction.
  for (uint32_t j : order) {
    const size_t next = node + t.Stride(j);
    y += (t.Entry(next + k) - t.Entry(node + k)) * f[j];
    node = next;
  }
  return y;
}

std::vector<float> RandomInputs(uint32_t pixels, uint32_t stride, float lo, float hi, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(lo, hi);
  std::vector<float> v(pixels * stride);
  for (float& f : v) f = d(rng);
  // Grid nodes, cell edges and ties between inputs, where the ordering rules matter.
  for (uint32_t p = 0; p < pixels && p < 16; ++p) {
    for (uint32_t i = 0; i < stride; ++i) v[p * stride + i] = (p % 4 == 0) ? 1.0f : (p % 4 == 1 ? 0.0f : 0.5f);
    if (p % 4 == 3) v[p * stride + 1] = v[p * stride];  // equal inputs
  }
  return v;
}

// Pairs a kernel with a table shape; simplex selects the reference it is measured against.
struct Case {
  const char* name;
  uint32_t space;
  std::vector<uint32_t> grid;
  uint32_t outputs;
  bool isFloat;
  CLUTKernelFn kernel;
  bool simplex;
};

void CheckAgainstReference(const Case& c, float lo, float hi, double tolerance) {
  SCOPED_TRACE(c.name);
  const Table t(c.space, c.grid, c.outputs, c.isFloat, 77);
  // The stride is wider than any input or output count used here, which leaves channels that the
  // kernel must not touch.
  constexpr uint32_t kPixels = 400, kStride = 16;
  const std::vector<float> in = RandomInputs(kPixels, kStride, lo, hi, 9);
  // Kernels overwrite their samples in place, so the inputs are kept separately for the reference.
  std::vector<float> s = in;
  c.kernel(s.data(), kPixels, kStride, &t.block);
  for (uint32_t p = 0; p < kPixels; ++p) {
    double x[16];
    for (uint32_t i = 0; i < t.n(); ++i) x[i] = in[p * kStride + i];
    for (uint32_t k = 0; k < t.m(); ++k) {
      // Float tables clamp their inputs and integer tables extrapolate, hence isFloat as the clamp
      // argument.
      const double ref = c.simplex ? Simplex(t, x, k, c.isFloat) : Multilinear(t, x, k);
      // The tolerance is absolute up to a magnitude of 1 and relative above it, since extrapolated
      // values can grow large.
      ASSERT_NEAR(s[p * kStride + k], ref, tolerance * std::max(1.0, std::fabs(ref))) << "pixel " << p << " output " << k;
    }
    // With fewer outputs than inputs this covers leftover inputs too: the 9x5x7 case with one
    // output must keep channels 1 and 2.
    for (uint32_t k = t.m(); k < kStride; ++k) ASSERT_EQ(s[p * kStride + k], in[p * kStride + k]);
  }
}

// Axes of unequal length are included because an exchange of two strides would go unnoticed in a
// cube.
const Case kCases[] = {
    {"trilinear 17^3 x3", FourCC("Lab "), {17, 17, 17}, 3, false, InterpolateTrilinear3, false},
    {"trilinear 5x9x3 x2", FourCC("Lab "), {5, 9, 3}, 2, false, InterpolateTrilinear3, false},
    {"trilinear 3to4 9^3", FourCC("Lab "), {9, 9, 9}, 4, false, InterpolateTrilinear3to4, false},
    {"tetrahedral 17^3 x3", FourCC("RGB "), {17, 17, 17}, 3, false, InterpolateTetrahedral3, true},
    {"tetrahedral 9x5x7 x1", FourCC("RGB "), {9, 5, 7}, 1, false, InterpolateTetrahedral3, true},
    {"quadrilinear 9^4 x3", FourCC("CMYK"), {9, 9, 9, 9}, 3, false, InterpolateQuadrilinear4, false},
    {"quadrilinear 5x3x4x6 x4", FourCC("CMYK"), {5, 3, 4, 6}, 4, false, InterpolateQuadrilinear4, false},
    {"simplex 5 inputs x3", FourCC("5CLR"), {5, 4, 3, 5, 3}, 3, false, InterpolateN, true},
    {"simplex 2 inputs x5", FourCC("2CLR"), {7, 6}, 5, false, InterpolateN, true},
    {"simplex 1 input x2", FourCC("GRAY"), {33}, 2, false, InterpolateN, true},
    {"simplex float 3 inputs", FourCC("RGB "), {9, 9, 9}, 3, true, InterpolateNFloat, true},
    {"simplex float 6 inputs", FourCC("6CLR"), {3, 4, 3, 3, 2, 3}, 4, true, InterpolateNFloat, true},
};

TEST(InterpolationKernels, AgreeWithDoubleReferenceInsideTheGrid) {
  for (const Case& c : kCases) CheckAgainstReference(c, 0.0f, 1.0f, 2e-6);
}

TEST(InterpolationKernels, ExtrapolateFromTheEdgeCells) {
  // Inputs below 0 and above 1 extrapolate the first and last cells (float tables clamp).
  for (const Case& c : kCases) CheckAgainstReference(c, -0.3f, 1.3f, 1e-5);
}

TEST(InterpolationKernels, IdentityCornersReproduceTheirInputs) {
  // The random entries are replaced so that each output repeats one input: node 4, binary 100,
  // holds 65535, 0, 0.
  Table t(FourCC("RGB "), {2, 2, 2}, 3, false, 1);
  for (uint32_t i = 0; i < 8; ++i)
    for (uint32_t k = 0; k < 3; ++k) t.e16[i * 3 + k] = ((i >> (2 - k)) & 1) ? 65535 : 0;
  EnsureKernelTable();
  const std::vector<float> in = RandomInputs(100, 4, 0.0f, 1.0f, 4);
  std::vector<float> s = in;
  InterpolateCLUT(s.data(), 100, 4, &t.block);  // two points per axis: trilinear, exact on linear data
  for (size_t i = 0; i < s.size(); ++i)
    if (i % 4 != 3) {
      EXPECT_NEAR(s[i], in[i], 1e-6);
    }
}

// Three inputs go to the tetrahedral kernel for RGB and XYZ and to a trilinear one for Lab. A
// single axis of two points also forces trilinear, as the {17, 2, 17} row shows.
TEST(InterpolateCLUT, ChoosesTheKernelByInputsSpaceAndGrid) {
  EnsureKernelTable();
  struct Choice {
    uint32_t space;
    std::vector<uint32_t> grid;
    uint32_t outputs;
    bool isFloat;
    CLUTKernelFn expected;
  } choices[] = {
      {FourCC("RGB "), {17, 17, 17}, 3, false, InterpolateTetrahedral3},
      {FourCC("XYZ "), {17, 17, 17}, 4, false, InterpolateTetrahedral3},
      {FourCC("Lab "), {17, 17, 17}, 3, false, InterpolateTrilinear3},
      {FourCC("RGB "), {17, 2, 17}, 3, false, InterpolateTrilinear3},
      {FourCC("Lab "), {17, 17, 17}, 4, false, InterpolateTrilinear3to4},
      {FourCC("Lab "), {9, 9, 9}, 2, false, InterpolateTrilinear3},
      {FourCC("CMYK"), {9, 9, 9, 9}, 3, false, InterpolateQuadrilinear4},
      {FourCC("CMYK"), {5, 5, 5, 5}, 1, false, InterpolateQuadrilinear4},
      {FourCC("5CLR"), {3, 3, 3, 3, 3}, 3, false, InterpolateN},
      {FourCC("RGB "), {17, 17, 17}, 3, true, InterpolateNFloat},
  };
  for (const Choice& c : choices) {
    const Table t(c.space, c.grid, c.outputs, c.isFloat, 3);
    const std::vector<float> in = RandomInputs(64, 16, 0.0f, 1.0f, 8);
    std::vector<float> viaClut = in, direct = in;
    InterpolateCLUT(viaClut.data(), 64, 16, &t.block);
    c.expected(direct.data(), 64, 16, &t.block);
    // Demands equal floats although the left side may have run a vector variant, so it relies on
    // those variants giving the scalar results exactly.
    EXPECT_EQ(viaClut, direct) << "grid " << c.grid[0] << " space " << c.space;
  }
  const QORKernelTable& k = KernelTable();
  EXPECT_EQ(k.InterpolateCLUT, &InterpolateCLUT);
  EXPECT_EQ(k.ClampAndInterpolateCLUT, &ClampAndInterpolateCLUT);
  // This slot depends on the processor, so the expected value has to be picked with the same test.
  EXPECT_EQ(k.InterpolateTetrahedral3Out3,
            CpuFeatureUsable(CpuFeature::kAvx2) ? &InterpolateTetrahedral3Avx2 : &InterpolateTetrahedral3);
}

// The choice is made once per block: from the slots, with vector variants giving way to their
// scalar kernels for shapes they do not take; InterpolateCLUT then runs the block's kernel.
TEST(InterpolateCLUT, ChoosesOncePerBlock) {
  EnsureKernelTable();
  const QORKernelTable& k = KernelTable();
  struct Choice {
    uint32_t space;
    std::vector<uint32_t> grid;
    uint32_t outputs;
    CLUTKernelFn expected;
  } choices[] = {
      {FourCC("RGB "), {17, 17, 17}, 3, k.InterpolateTetrahedral3Out3},
      {FourCC("RGB "), {17, 17, 17}, 5, InterpolateTetrahedral3},  // no vector form for 5 outputs
      {FourCC("Lab "), {17, 17, 17}, 3, k.InterpolateTrilinear3Out3},
      {FourCC("Lab "), {17, 17, 17}, 4, k.InterpolateTrilinear3to4},
      {FourCC("Lab "), {9, 9, 9}, 2, InterpolateTrilinear3},
      {FourCC("CMYK"), {9, 9, 9, 9}, 3, k.InterpolateQuadrilinear4Out3},
      {FourCC("CMYK"), {5, 5, 5, 5}, 1, InterpolateQuadrilinear4},
      {FourCC("5CLR"), {3, 3, 3, 3, 3}, 3, k.InterpolateN},
  };
  for (const Choice& c : choices) {
    const Table t(c.space, c.grid, c.outputs, false, 5);
    EXPECT_EQ(ChooseCLUTKernel(t.block), c.expected) << "space " << c.space << " outputs " << c.outputs;
  }
  // Node offsets past 31 bits keep the scalar kernel (the shape alone decides; no entries read).
  CLUTParameterBlock wide{};
  wide.inputSpace = FourCC("RGB ");
  wide.inputs = 3;
  wide.outputs = 3;
  // 1291^3 is 2151685171 nodes, just above 2^31 = 2147483648, even before the three outputs are
  // counted.
  wide.gridPoints[0] = wide.gridPoints[1] = wide.gridPoints[2] = 1291;
  // One entry is enough because the kernel is only chosen, not run; interpolating with this block
  // would read far outside it.
  static const uint16_t entry = 0;
  wide.entries16 = &entry;
  EXPECT_EQ(ChooseCLUTKernel(wide), InterpolateTetrahedral3);

  // A block that carries its kernel runs it.
  Table t(FourCC("RGB "), {17, 17, 17}, 3, false, 9);
  // The stand-alone function writes a value that this table cannot produce, and only to the first
  // channel, so the untouched 0.5 proves that no interpolation ran as well.
  t.block.kernel = [](float* samples, uint32_t pixels, uint32_t stride, const CLUTParameterBlock*) {
    for (uint32_t p = 0; p < pixels; ++p) samples[p * stride] = -7.0f;
  };
  float px[8] = {0.5f, 0.5f, 0.5f, 0.0f, 0.25f, 0.5f, 0.75f, 0.0f};
  InterpolateCLUT(px, 2, 4, &t.block);
  EXPECT_EQ(px[0], -7.0f);
  EXPECT_EQ(px[4], -7.0f);
  EXPECT_EQ(px[1], 0.5f);
}

TEST(InterpolateCLUT, LastNodeAndClampOfKind18) {
  EnsureKernelTable();
  const Table t(FourCC("RGB "), {17, 17, 17}, 3, false, 21);
  // Node (16, 16, 16) is number 4912 of 4913, so its entries start at 14736 and are the last three
  // of the table.
  const size_t last = (16 * 17 * 17 + 16 * 17 + 16) * 3;
  float one[4] = {1.0f, 1.0f, 1.0f, 0.0f};
  InterpolateCLUT(one, 1, 4, &t.block);  // cell 15 with fraction 1.0 reaches the last node
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(one[k], t.e16[last + k] / 65535.0, 1e-6);

  // x0 is x with the negative input raised to 0: the plain call must match the first and the
  // clamping call the second.
  const double x[3] = {-0.1, 0.5, 0.5}, x0[3] = {0.0, 0.5, 0.5};
  float a[4] = {-0.1f, 0.5f, 0.5f, 0.0f}, b[4] = {-0.1f, 0.5f, 0.5f, 0.0f};
  InterpolateCLUT(a, 1, 4, &t.block);
  ClampAndInterpolateCLUT(b, 1, 4, &t.block);
  for (uint32_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(a[k], Simplex(t, x, k, false), 1e-5);  // extrapolates below the first node
    EXPECT_NEAR(b[k], Simplex(t, x0, k, false), 2e-6);  // read as 0
  }
  float nan[4] = {kNaN, 0.5f, kInf, 0.0f};
  ClampAndInterpolateCLUT(nan, 1, 4, &t.block);
  // What the clamping call should make of the inputs above: NaN counts as 0 and infinity as 1.
  const double xn[3] = {0.0, 0.5, 1.0};
  for (uint32_t k = 0; k < 3; ++k) EXPECT_NEAR(nan[k], Simplex(t, xn, k, false), 2e-6);
}

TEST(InterpolateCLUT, FloatTablesClampTheirInputsEvenUnderKind17) {
  EnsureKernelTable();
  const Table t(FourCC("RGB "), {5, 5, 5}, 3, true, 6);
  // b is a after clamping, so the results must be equal to the bit and not merely close.
  float a[4] = {-0.5f, 1.5f, 0.25f, 0.0f}, b[4] = {0.0f, 1.0f, 0.25f, 0.0f};
  InterpolateCLUT(a, 1, 4, &t.block);
  InterpolateCLUT(b, 1, 4, &t.block);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(a[k], b[k]);
}

// NaN, infinities and huge values index only inside the grid; the tables are sized exactly, so
// ASan reports any stray read. Clamped inputs (kind 18, and float tables always) give finite
// outputs inside the range of the table's entries; unclamped integer tables extrapolate the
// edge cells, finitely for finite inputs.
TEST(InterpolationKernels, HostileInputsNeverLeaveTheGrid) {
  // 3.0e9 is finite but larger than a signed 32-bit integer can hold, so a conversion to a cell
  // index has to be limited first.
  const float hostile[] = {kNaN, kInf, -kInf, 1e30f, -1e30f, 3.0e9f, 1.0f, 0.0f};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Table t(c.space, c.grid, c.outputs, c.isFloat, 2);
    const size_t entries = c.isFloat ? t.e32.size() : t.e16.size();
    float lo = INFINITY, hi = -INFINITY;
    // Clamped inputs give weights between 0 and 1 that sum to 1, so no output can leave the range
    // of the entries; slack allows for rounding.
    for (size_t k = 0; k < entries; ++k) {
      lo = std::min(lo, float(t.Entry(k)));
      hi = std::max(hi, float(t.Entry(k)));
    }
    const float slack = 1e-6f;
    for (float h : hostile) {
      // Spoils one input at a time and leaves the others at 0.5, so every axis of the grid is
      // tried with every value.
      for (uint32_t i = 0; i < t.n(); ++i) {
        float direct[16], clamped[16];
        for (float& v : direct) v = 0.5f;
        direct[i] = h;
        std::copy(direct, direct + 16, clamped);
        c.kernel(direct, 1, 16, &t.block);
        ClampAndInterpolateCLUT(clamped, 1, 16, &t.block);
        // NaN fails both comparisons. For integer tables the direct result is then not checked,
        // only that the kernel reads inside the grid.
        const bool inside = c.isFloat || (h >= 0.0f && h <= 1.0f);
        for (uint32_t k = 0; k < t.m(); ++k) {
          SCOPED_TRACE(testing::Message() << "input " << i << " = " << h << ", output " << k);
          EXPECT_TRUE(std::isfinite(clamped[k]));
          EXPECT_GE(clamped[k], lo - slack);
          EXPECT_LE(clamped[k], hi + slack);
          if (std::isfinite(h)) {
            EXPECT_TRUE(std::isfinite(direct[k])) << direct[k];
          }
          if (inside) {
            EXPECT_GE(direct[k], lo - slack);
            EXPECT_LE(direct[k], hi + slack);
          }
        }
      }
    }
  }
}

// The AVX2 variants must give exactly the scalar kernels' bits, wherever the inputs lie.
TEST(InterpolationKernels, SimdVariantsAreBitIdenticalToScalar) {
  if (!CpuFeatureUsable(CpuFeature::kAvx2)) GTEST_SKIP() << "no AVX2 on this processor";
  // chosen is the vector kernel and scalar the one it must reproduce; the four-output trilinear
  // rows share one scalar kernel.
  struct Variant {
    uint32_t space;
    std::vector<uint32_t> grid;
    uint32_t outputs;
    CLUTKernelFn chosen, scalar;
  } variants[] = {
      {FourCC("RGB "), {17, 17, 17}, 3, InterpolateTetrahedral3Avx2, InterpolateTetrahedral3},
      {FourCC("RGB "), {2, 2, 2}, 3, InterpolateTetrahedral3Avx2, InterpolateTetrahedral3},
      {FourCC("RGB "), {33, 9, 5}, 3, InterpolateTetrahedral3Avx2, InterpolateTetrahedral3},
      {FourCC("RGB "), {3, 65, 4}, 3, InterpolateTetrahedral3Avx2, InterpolateTetrahedral3},
      {FourCC("Lab "), {17, 17, 17}, 3, InterpolateTrilinear3Avx2, InterpolateTrilinear3},
      {FourCC("Lab "), {33, 5, 2}, 4, InterpolateTrilinear3to4Avx2, InterpolateTrilinear3},
      {FourCC("Lab "), {9, 9, 9}, 4, InterpolateTrilinear3Avx2, InterpolateTrilinear3},
      {FourCC("CMYK"), {9, 9, 9, 9}, 3, InterpolateQuadrilinear4Avx2, InterpolateQuadrilinear4},
      {FourCC("CMYK"), {9, 9, 9, 9}, 4, InterpolateQuadrilinear4Avx2, InterpolateQuadrilinear4},
      {FourCC("CMYK"), {2, 2, 2, 2}, 3, InterpolateQuadrilinear4Avx2, InterpolateQuadrilinear4},
      {FourCC("CMYK"), {5, 3, 4, 6}, 4, InterpolateQuadrilinear4Avx2, InterpolateQuadrilinear4},
  };
  // 1.0f / 16 falls exactly on a node of a 17-point axis, where a fraction of 0 is expected.
  const float specials[] = {0.0f, 1.0f, 0.5f, 0.25f, -0.0f, kNaN, kInf, -kInf, 1e30f, -2.0f, 1.0f / 16};
  std::mt19937 rng(123);
  for (const Variant& v : variants) {
    const Table t(v.space, v.grid, v.outputs, false, 31);
    for (uint32_t stride : {4u, 8u}) {
      // Counts just below, at and above 8, the number of floats in an AVX2 register, together with
      // 1 and 301, exercise the leftover pixels.
      for (uint32_t pixels : {1u, 7u, 8u, 9u, 256u, 301u}) {
        std::vector<float> in(pixels * stride);
        std::uniform_real_distribution<float> d(-0.2f, 1.2f);
        for (float& x : in) x = d(rng);
        for (uint32_t p = 0; p < pixels; ++p) {
          if (rng() % 4 == 0) in[p * stride + rng() % t.n()] = specials[rng() % (sizeof specials / sizeof specials[0])];
          // Equal inputs give equal fractions on axes of equal length, where the vector code has
          // to order them as the scalar code does.
          if (rng() % 4 == 0) in[p * stride + 1] = in[p * stride];  // ties
          if (rng() % 8 == 0) in[p * stride + 2] = in[p * stride];
        }
        std::vector<float> simd = in, scalar = in;
        v.chosen(simd.data(), pixels, stride, &t.block);
        v.scalar(scalar.data(), pixels, stride, &t.block);
        // Comparing memory also tells -0.0 from 0.0 and accepts NaNs with the same bits, which
        // comparing floats would not do. It covers the channels behind the outputs as well.
        ASSERT_EQ(0, std::memcmp(simd.data(), scalar.data(), simd.size() * sizeof(float)))
            << "inputs " << t.n() << " grid " << v.grid[0] << " outputs " << v.outputs << " stride " << stride
            << " pixels " << pixels;
      }
    }
  }
}
}  // namespace
