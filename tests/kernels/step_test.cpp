// Step kernels against double-precision references of the same formulas, plus the exact
// edge cases of the curve kinds and the table-position limit for hostile inputs.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "kernels/kernel_table.h"
#include "kernels/pipeline_records.h"
#include "kernels/cpu_features.h"
#include "kernels/step_curve_lerp.h"
#include "kernels/step_kernels.h"
#include "qor/fourcc.h"
#include "runtime/mxcsr_guard.h"

namespace {

// NaN compares unequal to itself, so results that may be NaN are checked with std::isnan or by
// comparing bytes, not with EXPECT_EQ.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Both comparisons are false for a NaN, so this reference hands NaN back, while the clamping
// kernels give 0. Use it only with finite inputs.
double Clamp(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Curve tables as the engine lays them out: a guard before entry 0 and one after the last.
struct GuardedTable {
  // Entry i sits at storage[i + 1]. With last = 2048 that makes 2049 entries plus two guards, 2051
  // floats and no slack beyond them.
  std::vector<float> storage;
  // Samples f at i / last, so entry 0 is f(0) and entry last is f(1). A last of 0 would divide
  // zero by zero.
  explicit GuardedTable(uint32_t last, double (*f)(double)) : storage(last + 3) {
    for (uint32_t i = 0; i <= last; ++i) storage[i + 1] = static_cast<float>(f(static_cast<double>(i) / last));
    // The guards repeat their neighbours, so a lookup at position last that also reads entry last
    // + 1 still interpolates between two equal values.
    storage[0] = storage[1];
    storage[last + 2] = storage[last + 1];
  }
  // Points past the front guard, so index -1 and index last + 1 are both readable. The pointer is
  // borrowed and the table has to outlive any block that holds it.
  const float* Entries() const { return storage.data() + 1; }
  float operator[](uint32_t i) const { return storage[i + 1]; }
};

// Reference interpolation at table position x, which must lie in 0 to last because the cast
// truncates and the index is unsigned. Position 2.25 gives t[2] + 0.25 * (t[3] - t[2]); position
// last reads the upper guard with weight 0.
double Lerp(const GuardedTable& t, double x) {
  const uint32_t i = static_cast<uint32_t>(x);
  return (static_cast<double>(t[i + 1]) - t[i]) * (x - i) + t[i];
}

double Gamma22(double x) { return std::pow(x, 2.2); }
// A constant table interpolates to 7 at whatever position is read, so a lookup cannot be mistaken
// for a computed power.
double Garbage(double) { return 7.0; }

// The fixed seed makes a failing pixel reproducible from run to run.
std::vector<float> RandomPixels(uint32_t pixels, uint32_t stride, float lo, float hi, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(lo, hi);
  std::vector<float> v(pixels * stride);
  for (float& f : v) f = d(rng);
  return v;
}

// Runs kinds 1 to 8 on the same random pixels and compares channels 0 to 2 with a double formula,
// then requires the remaining floats of the pixel to be untouched.
TEST(StepMatrixKernels, MatchDoubleReferenceAndKeepOtherSamples) {
  StepMatrixBlock full{};
  // Coefficients are stored row by row. For input (1, 1, 1) row 0 gives 0.4 + 0.35 + 0.18 + 0.1 =
  // 1.03, which kind 8 keeps and kind 1 clamps to 1.
  const float m[9] = {0.4f, 0.35f, 0.18f, -0.2f, 1.1f, 0.05f, 0.02f, -0.12f, 0.95f};
  std::memcpy(full.fcoefficients, m, sizeof m);
  full.foffsets[0] = 0.1f, full.foffsets[1] = -0.05f, full.foffsets[2] = 0.2f;
  StepMatrix3x3Block m3{};
  std::memcpy(m3.fcoefficients, m, sizeof m);
  StepVector3Block v3{};
  v3.fvalues[0] = 1.3f, v3.fvalues[1] = 0.7f, v3.fvalues[2] = -0.4f;

  constexpr uint32_t kPixels = 200, kStride = 8;
  // The range reaches past 0 and 1 on both sides so that the clamps take effect: 1.3 * 1.5 = 1.95
  // must become 1, and -0.4 times a positive sample must become 0.
  const std::vector<float> in = RandomPixels(kPixels, kStride, -0.5f, 1.5f, 11);
  // Kernels take different block types, so both functions receive the block as const void* and
  // cast it back. A kernel and its reference must cast to the type that block really points to.
  // The lambdas capture nothing, which is what lets them convert to plain function pointers.
  struct Case {
    const char* name;
    void (*run)(float*, const void*);
    const void* block;
    void (*ref)(const double*, const void*, double*);
  };
  const Case cases[] = {
      {"kind 8", [](float* s, const void* b) { StepMatrixOffset(s, kPixels, kStride, static_cast<const StepMatrixBlock*>(b)); }, &full,
       [](const double* x, const void* b, double* y) {
         auto k = static_cast<const StepMatrixBlock*>(b);
         for (int r = 0; r < 3; ++r)
           y[r] = k->fcoefficients[3 * r] * x[0] + k->fcoefficients[3 * r + 1] * x[1] + k->fcoefficients[3 * r + 2] * x[2] + k->foffsets[r];
       }},
      {"kind 1", [](float* s, const void* b) { StepMatrixOffsetClamp(s, kPixels, kStride, static_cast<const StepMatrixBlock*>(b)); }, &full,
       [](const double* x, const void* b, double* y) {
         auto k = static_cast<const StepMatrixBlock*>(b);
         for (int r = 0; r < 3; ++r)
           y[r] = Clamp(k->fcoefficients[3 * r] * x[0] + k->fcoefficients[3 * r + 1] * x[1] + k->fcoefficients[3 * r + 2] * x[2] + k->foffsets[r]);
       }},
      {"kind 2", [](float* s, const void* b) { StepMatrixClamp(s, kPixels, kStride, static_cast<const StepMatrix3x3Block*>(b)); }, &m3,
       [](const double* x, const void* b, double* y) {
         auto k = static_cast<const StepMatrix3x3Block*>(b);
         for (int r = 0; r < 3; ++r)
           y[r] = Clamp(k->fcoefficients[3 * r] * x[0] + k->fcoefficients[3 * r + 1] * x[1] + k->fcoefficients[3 * r + 2] * x[2]);
       }},
      {"kind 3", [](float* s, const void* b) { StepScaleClamp(s, kPixels, kStride, static_cast<const StepVector3Block*>(b)); }, &v3,
       [](const double* x, const void* b, double* y) {
         auto k = static_cast<const StepVector3Block*>(b);
         for (int c = 0; c < 3; ++c) y[c] = Clamp(k->fvalues[c] * x[c]);
       }},
      {"kind 4", [](float* s, const void* b) { StepOneToThree(s, kPixels, kStride, static_cast<const StepVector3Block*>(b)); }, &v3,
       [](const double* x, const void* b, double* y) {
         auto k = static_cast<const StepVector3Block*>(b);
         // All three outputs come from channel 0 of the input, so a kernel working in place must
         // read it before overwriting it.
         for (int c = 0; c < 3; ++c) y[c] = Clamp(k->fvalues[c] * x[0]);
       }},
      {"kind 5", [](float* s, const void* b) { StepWeightedSum(s, kPixels, kStride, static_cast<const StepVector3Block*>(b)); }, &v3,
       [](const double* x, const void* b, double* y) {
         auto k = static_cast<const StepVector3Block*>(b);
         y[0] = Clamp(k->fvalues[0] * x[0] + k->fvalues[1] * x[1] + k->fvalues[2] * x[2]);
         // The sum goes to channel 0, and channels 1 and 2 are expected to be cleared, not left as
         // they were.
         y[1] = y[2] = 0;
       }},
      {"kind 6", [](float* s, const void*) { StepXYZToLinearLab(s, kPixels, kStride, nullptr); }, nullptr,
       [](const double* x, const void*, double* y) {
         // Only the upper end is limited here: 0.625 gives 1, while -0.5 stays negative at -0.8.
         // The other two channels are clamped on both sides.
         y[0] = std::min(1.0, 1.6 * x[1]);
         // Equal X and Y give exactly 0.5, the neutral value; the kind 7 formulas subtract the
         // same 0.5 again.
         y[1] = Clamp((x[0] - x[1]) * 2.6939654 + 0.5);
         y[2] = Clamp((x[1] - x[2]) * 1.0775862 + 0.5);
       }},
      {"kind 7", [](float* s, const void*) { StepLinearLabToXYZ(s, kPixels, kStride, nullptr); }, nullptr,
       [](const double* x, const void*, double* y) {
         y[0] = Clamp(((x[1] - 0.5) * 0.59392005 + x[0]) * 0.625);
         // This channel is not clamped, so an input of -0.4 is expected to come out as -0.25.
         y[1] = 0.625 * x[0];
         y[2] = Clamp((x[0] - (x[2] - 0.5) * 1.4848) * 0.625);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Kernels overwrite their samples, so each case starts from a fresh copy and the reference
    // reads the pixel from in.
    std::vector<float> s = in;
    c.run(s.data(), c.block);
    for (uint32_t p = 0; p < kPixels; ++p) {
      const double x[3] = {in[p * kStride], in[p * kStride + 1], in[p * kStride + 2]};
      double y[3];
      c.ref(x, c.block, y);
      for (int k = 0; k < 3; ++k) ASSERT_NEAR(s[p * kStride + k], y[k], 2e-6) << "pixel " << p << " channel " << k;
      // Exact equality, since the floats after the third channel must not be written with anything
      // but their old value.
      for (uint32_t k = 3; k < kStride; ++k) ASSERT_EQ(s[p * kStride + k], in[p * kStride + k]);
    }
  }
}

TEST(StepMatrixKernels, KnownValues) {
  StepMatrixBlock identity{};
  identity.fcoefficients[0] = identity.fcoefficients[4] = identity.fcoefficients[8] = 1.0f;
  // 0.95 + 0.1 = 1.05 must clamp to 1; the other two channels pass through the identity rows with
  // a zero offset.
  identity.foffsets[0] = 0.1f;
  float px[4] = {0.95f, 0.5f, 0.5f, 0.0f};
  StepMatrixOffsetClamp(px, 1, 4, &identity);
  EXPECT_EQ(px[0], 1.0f);
  EXPECT_EQ(px[1], 0.5f);
  EXPECT_EQ(px[2], 0.5f);

  // With X = 0 and Y = Z = 1, lightness 1.6 limits to 1, (0 - 1) * 2.69 + 0.5 falls below 0 and
  // clamps, and the equal Y and Z leave 0.5.
  float lab[4] = {0.0f, 1.0f, 1.0f, 0.0f};
  StepXYZToLinearLab(lab, 1, 4, nullptr);
  EXPECT_EQ(lab[0], 1.0f);
  EXPECT_EQ(lab[1], 0.0f);
  EXPECT_EQ(lab[2], 0.5f);

  // Channels 1 and 2 at 0.5 cancel their terms, so all three outputs reduce to 0.625 * 1.
  float xyz[4] = {1.0f, 0.5f, 0.5f, 0.0f};
  StepLinearLabToXYZ(xyz, 1, 4, nullptr);
  EXPECT_EQ(xyz[0], 0.625f);
  EXPECT_EQ(xyz[1], 0.625f);
  EXPECT_EQ(xyz[2], 0.625f);

  // Clamping kinds turn a NaN into 0.
  StepVector3Block unit{};
  unit.fvalues[0] = unit.fvalues[1] = unit.fvalues[2] = 1.0f;
  float nan[4] = {kNaN, 0.25f, kInf, 0.0f};
  StepScaleClamp(nan, 1, 4, &unit);
  EXPECT_EQ(nan[0], 0.0f);
  EXPECT_EQ(nan[1], 0.25f);
  EXPECT_EQ(nan[2], 1.0f);
}

// The vector matrix kernels (kinds 1 and 2) must give the scalar kernels' bits for
// every input and keep the pad float, for any count and stride.
TEST(StepMatrixKernels, SimdMatricesAreBitIdenticalToScalar) {
  // The AVX2 functions are called directly here and not through the kernel table, so the test must
  // check the CPU itself to avoid an illegal instruction.
  if (!CpuFeatureUsable(CpuFeature::kAvx2)) GTEST_SKIP() << "no AVX2";
  const float specials[] = {kNaN, -kNaN, kInf, -kInf, 0.0f, -0.0f, 1.0f, -1.0f, 1e-40f, -1e-40f, 1e30f, 0.99999994f};
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> sample(-0.3f, 1.3f), coefficient(-2.0f, 2.0f);
  for (int trial = 0; trial < 20; ++trial) {
    StepMatrixBlock full{};
    StepMatrix3x3Block plain{};
    // Both blocks get the same nine coefficients; the offsets below apply to kind 1 only.
    for (int i = 0; i < 9; ++i) full.fcoefficients[i] = plain.fcoefficients[i] = coefficient(rng);
    if (trial == 1) full.fcoefficients[4] = plain.fcoefficients[4] = 1e-39f;  // a denormal product
    for (float& o : full.foffsets) o = coefficient(rng) * 0.25f;
    // Stride 3 has no pad float, so a four-float store would spill into the next pixel. Strides 4
    // and 8 check that the extra floats survive.
    for (uint32_t stride : {3u, 4u, 8u}) {
      for (uint32_t pixels : {0u, 1u, 2u, 3u, 7u, 256u}) {
        // One float more than the pixels need: a store past the last pixel changes it and shows up
        // in the byte comparison, which covers the whole vector.
        std::vector<float> in(static_cast<size_t>(pixels) * stride + 1);
        for (float& v : in) v = rng() % 4 == 0 ? specials[rng() % std::size(specials)] : sample(rng);
        std::vector<float> vector = in, scalar = in;
        StepMatrixClampAvx2(vector.data(), pixels, stride, &plain);
        StepMatrixClamp(scalar.data(), pixels, stride, &plain);
        // Comparing bytes tells -0 from +0 and accepts equal NaN patterns, neither of which a
        // float comparison would do.
        ASSERT_EQ(0, std::memcmp(vector.data(), scalar.data(), vector.size() * sizeof(float)))
            << "kind 2 stride " << stride << " pixels " << pixels << " trial " << trial;
        // Both buffers were overwritten by the kind 2 pair, so they are reloaded before kind 1.
        vector = in, scalar = in;
        StepMatrixOffsetClampAvx2(vector.data(), pixels, stride, &full);
        StepMatrixOffsetClamp(scalar.data(), pixels, stride, &full);
        ASSERT_EQ(0, std::memcmp(vector.data(), scalar.data(), vector.size() * sizeof(float)))
            << "kind 1 stride " << stride << " pixels " << pixels << " trial " << trial;
      }
    }
  }
}

TEST(StepMatrixMxN, RowsThenOffsetsAndOtherSamplesKept) {
  // Two outputs from four inputs.
  const float data[] = {0.5f, -0.25f, 0.125f, 2.0f, 1.0f, 1.0f, -1.0f, 0.5f, 0.01f, -0.02f};
  // The data holds two rows of four coefficients followed by the two offsets, data[8] and data[9].
  // Output 0 is 0.5 x0 - 0.25 x1 + 0.125 x2 + 2 x3 + 0.01.
  const StepMatrixMxNBlock block{2, 4, data};
  const std::vector<float> in = RandomPixels(50, 8, -1.0f, 2.0f, 5);
  std::vector<float> s = in;
  StepMatrixMxN(s.data(), 50, 8, &block);
  for (uint32_t p = 0; p < 50; ++p) {
    const float* x = &in[p * 8];
    for (int o = 0; o < 2; ++o) {
      double y = data[8 + o];
      for (int i = 0; i < 4; ++i) y += static_cast<double>(data[o * 4 + i]) * x[i];
      EXPECT_NEAR(s[p * 8 + o], y, 4e-6);
    }
    // Channels 2 and 3 are inputs but not outputs, so they too must keep their values.
    for (int k = 2; k < 8; ++k) EXPECT_EQ(s[p * 8 + k], x[k]);
  }
}

// The block borrows the table, curve and power arrays, so all of them must stay alive while a
// kernel uses it.
StepSmallTableBlock SmallBlock(const GuardedTable& t, uint32_t channel, const float* curve, uint32_t limit,
                               const float* power) {
  return StepSmallTableBlock{channel, t.Entries(), curve, limit, power};
}

TEST(StepCurveKernels, TableLookupsMatchReference) {
  const GuardedTable t(2048, Gamma22);
  const float curve[8] = {};
  const StepSmallTableBlock block = SmallBlock(t, 1, curve, 0, nullptr);
  const std::vector<float> in = RandomPixels(300, 4, 0.0f, 1.0f, 3);
  std::vector<float> s = in;
  StepCurve(s.data(), 300, 4, &block);
  for (uint32_t p = 0; p < 300; ++p) {
    // A sample of 0 to 1 is scaled by 2048 to a table position; 0.25 reads entry 512.
    EXPECT_NEAR(s[p * 4 + 1], Clamp(Lerp(t, 2048.0 * in[p * 4 + 1])), 1e-6);
    EXPECT_EQ(s[p * 4], in[p * 4]);  // only the block's channel changes
    EXPECT_EQ(s[p * 4 + 2], in[p * 4 + 2]);
  }
  // Sample 1 lands on position 2048, the last entry, and must return it without any rounding.
  float top[4] = {0, 1.0f, 0, 0};
  StepCurve(top, 1, 4, &block);
  EXPECT_EQ(top[1], t[2048]);

  // Large table, n = 4095.
  const GuardedTable big(4095, Gamma22);
  // This block carries its own last index, 4095, which sets the scale; the small-table kernels
  // have 2048 built in.
  const StepLargeTableBlock large{0, 4095, big.Entries(), 0, nullptr};
  s = in;
  StepTable(s.data(), 300, 4, &large);
  for (uint32_t p = 0; p < 300; ++p) EXPECT_NEAR(s[p * 4], Clamp(Lerp(big, 4095.0 * in[p * 4])), 1e-6);
}

// The vector table lookup behind kinds 9 and 15 must give the scalar loop's bits for every
// input: NaN, infinities, denormals, signed zeros, over-range samples, any count and stride.
TEST(StepCurveKernels, SimdTableLookupIsBitIdenticalToScalar) {
  const float specials[] = {kNaN, -kNaN, kInf, -kInf, 0.0f, -0.0f, 1.0f, -1.0f, 1e-40f, -1e-40f,
                            std::numeric_limits<float>::denorm_min(), 1e30f, -1e30f, 0.99999994f,
                            1.00000012f, 0.5f / 2048, 1.0f / 4095};
  std::mt19937 rng(2027);
  std::uniform_real_distribution<float> sample(-0.3f, 1.3f), entry(-0.5f, 1.5f);
  // Without AVX2 the first comparison sets the scalar loop against itself, but the kernels reached
  // through the table are still checked below.
  const auto lerp = CpuFeatureUsable(CpuFeature::kAvx2) ? CurveTableLerpAvx2 : CurveTableLerp;
  EnsureKernelTable();
  const QORKernelTable& kernels = KernelTable();
  // Last index 1 is the smallest table here: two entries, with the guards right beside them.
  for (uint32_t last : {2048u, 4095u, 255u, 1u}) {
    // Entries and guards are all random, from -0.5 to 1.5. Here the guards differ from their
    // neighbours, so reading a wrong slot changes the result.
    std::vector<float> table(last + 3);
    for (float& v : table) v = entry(rng);
    const float* t = table.data() + 1;
    for (uint32_t stride : {1u, 3u, 4u, 8u}) {
      // The counts sit on and around multiples of eight, so full vectors, leftovers and the empty
      // case are all run.
      for (uint32_t pixels : {0u, 1u, 7u, 8u, 9u, 15u, 17u, 301u, 512u}) {
        std::vector<float> in(static_cast<size_t>(pixels) * stride + 1);
        for (float& v : in) v = rng() % 3 == 0 ? specials[rng() % std::size(specials)] : sample(rng);
        std::vector<float> chosen = in, scalar = in;
        {
          // Both lookups run inside one guard, so a difference in bits cannot come from different
          // floating-point settings.
          MXCSRGuard guard;
          lerp(chosen.data(), pixels, stride, t, static_cast<float>(last));
          CurveTableLerp(scalar.data(), pixels, stride, t, static_cast<float>(last));
        }
        ASSERT_EQ(0, std::memcmp(chosen.data(), scalar.data(), chosen.size() * sizeof(float)))
            << "last " << last << " stride " << stride << " pixels " << pixels;
        if (last == 2048) {
          // Through the kernel, on each channel of the pixels (4-float pixels take their
          // own vector loop).
          const float curve[8] = {};
          // A channel must lie inside the pixel, so stride 1 tests channel 0 only and stride 3
          // tests channels 0 to 2.
          for (uint32_t channel = 0; channel < std::min(stride, 4u); ++channel) {
            const StepSmallTableBlock block{channel, t, curve, 0, nullptr};
            std::vector<float> viaKernel = in, reference = in;
            kernels.StepCurve(viaKernel.data(), pixels, stride, &block);
            {
              MXCSRGuard guard;
              // Starting at the channel and stepping by the stride touches that channel alone.
              // Comparing the complete buffers then also proves that the kernel left the others
              // unchanged.
              CurveTableLerp(reference.data() + channel, pixels, stride, t, 2048.0f);
            }
            ASSERT_EQ(0, std::memcmp(viaKernel.data(), reference.data(), in.size() * sizeof(float))) << channel;
          }
        } else {
          for (uint32_t channel = 0; channel < std::min(stride, 4u); ++channel) {
            const StepLargeTableBlock block{channel, last, t, 0, nullptr};
            std::vector<float> viaKernel = in, reference = in;
            kernels.StepTable(viaKernel.data(), pixels, stride, &block);
            {
              MXCSRGuard guard;
              CurveTableLerp(reference.data() + channel, pixels, stride, t, static_cast<float>(last));
            }
            ASSERT_EQ(0, std::memcmp(viaKernel.data(), reference.data(), in.size() * sizeof(float))) << channel;
          }
        }
      }
    }
  }
}

// Host samples can hold anything: the table position is limited before it becomes an index
// (ASan reports any read outside the exactly sized tables).
TEST(StepCurveKernels, HostileInputsStayInsideTheTable) {
  const GuardedTable t(2048, Gamma22);
  const GuardedTable big(1000, Gamma22);
  const float curve[8] = {2.2f};
  const float power[4] = {2.2f, 1.0f, 0.0f, 0.0f};
  // The limit equals the last index, so samples above 1 go to the power law, while those up to 1
  // use the table.
  const StepSmallTableBlock small = SmallBlock(t, 0, curve, 2048, power);
  const StepLargeTableBlock large{0, 1000, big.Entries(), 1000, power};
  const float inputs[] = {kNaN, kInf, -kInf, 5.0f, -5.0f, 1e30f, -1e-30f, 1.0f, 0.0f};
  for (float x : inputs) {
    SCOPED_TRACE(x);
    // Each kernel gets its own pixel with x in channel 0. Only a and b have their values checked;
    // c, d and e are run for their table reads.
    float a[4] = {x}, b[4] = {x}, c[4] = {x}, d[4] = {x}, e[4] = {x};
    StepCurve(a, 1, 4, &small);
    StepTable(b, 1, 4, &large);
    StepGamma(c, 1, 4, &small);
    StepCurvePower(d, 1, 4, &small);
    StepTablePower(e, 1, 4, &large);
    // NaN, negative values and 0 must all land on entry 0, and values from 1 up to infinity on the
    // last entry.
    if (std::isnan(x) || x <= 0.0f) {
      EXPECT_EQ(a[0], t[0]);
      EXPECT_EQ(b[0], big[0]);
    } else if (x >= 1.0f) {
      EXPECT_EQ(a[0], t[2048]);
      EXPECT_EQ(b[0], big[1000]);
    }
  }
  float nan[4] = {kNaN};
  StepGamma(nan, 1, 4, &small);
  EXPECT_EQ(nan[0], t[0]);
}

TEST(StepCurveKernels, GammaChoosesPowerOrTable) {
  const GuardedTable garbage(2048, Garbage);  // any table read shows as 7
  const GuardedTable t(2048, Gamma22);
  // The exponent chooses the path: from 0.4 to 2.5 inclusive, samples with |x| up to 1 read the
  // table, and everything else is computed. Both paths work on |x| and restore the sign. 2.5 is
  // exact as a float, so it still counts as inside.
  struct Case {
    float g;
    const GuardedTable* table;
    float x;
    double expected;
  } cases[] = {
      {3.0f, &garbage, 0.5f, std::pow(0.5, 3.0)},           // above 2.5: power even inside [0, 1]
      {0.3f, &garbage, 0.5f, std::pow(0.5, 0.3f)},          // below 0.4
      {2.2f, &garbage, 1.5f, std::pow(1.5, 2.2f)},          // |x| > 1
      {2.2f, &garbage, -1.5f, -std::pow(1.5, 2.2f)},
      {2.2f, &t, -0.5f, -static_cast<double>(t[1024])},     // negated table value
      {0.4f, &garbage, 0.5f, 7.0},                          // 0.4f widened is above 0.4: table
      {2.5f, &garbage, 0.5f, 7.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.g);
    const float curve[8] = {c.g};
    const StepSmallTableBlock block = SmallBlock(*c.table, 0, curve, 0, nullptr);
    float px[4] = {c.x};
    StepGamma(px, 1, 4, &block);
    // The relative part covers large powers and the small constant covers expected values near 0.
    EXPECT_NEAR(px[0], c.expected, 1e-6 * std::fabs(c.expected) + 1e-7);
  }
}

TEST(StepCurveKernels, SquareRootAndParametricCurves) {
  const GuardedTable t(2048, Gamma22);
  // The root is taken of the magnitude and the sign put back, so -0.25 gives -0.5 and not NaN.
  float sq[8] = {-0.25f, 0, 0, 0, 0.81f, 0, 0, 0};
  const float none[8] = {};
  const StepSmallTableBlock sqb = SmallBlock(t, 0, none, 0, nullptr);
  StepSquareRoot(sq, 2, 4, &sqb);
  EXPECT_EQ(sq[0], -0.5f);
  EXPECT_NEAR(sq[4], 0.9, 1e-7);

  // g, a, b, c, d, e, f, m
  const float k12[8] = {2.4f, 0.947867f, 0.0521327f, 0.01f, 0, 0, 0, 0.3f};
  const StepSmallTableBlock b12 = SmallBlock(t, 2, k12, 0, nullptr);
  // The base |x| - 0.5 is negative for magnitudes below 0.5, which drives the branch where the
  // power is skipped and only c remains.
  const float k12neg[8] = {2.4f, 1.0f, -0.5f, 0.2f, 0, 0, 0, 0.9f};
  const StepSmallTableBlock b12neg = SmallBlock(t, 2, k12neg, 0, nullptr);
  const float k13[8] = {2.4f, 0.947867f, 0.0521327f, 0.0773994f, 0.04045f, 0.02f, 0.03f, 0.5f};
  const StepSmallTableBlock b13 = SmallBlock(t, 2, k13, 0, nullptr);
  // The law is evaluated on |x|; a negative x then returns m - y, a mirror about m / 2 and not a
  // plain change of sign.
  auto p12 = [](const float* k, double x) {
    const double ax = std::fabs(x), s = k[1] * ax + k[2];
    const double y = s < 0 ? k[3] : std::pow(s, static_cast<double>(k[0])) + k[3];
    return x < 0 ? k[7] - y : y;
  };
  // Below d the curve is the line c * |x| + f, and from d upward it is the power plus e. So c is a
  // slope here, whereas in p12 it is the added constant.
  auto p13 = [](const float* k, double x) {
    const double ax = std::fabs(x);
    double y;
    if (ax < k[4]) {
      y = k[3] * ax + k[6];
    } else {
      const double s = k[1] * ax + k[2];
      y = s < 0 ? k[5] : std::pow(s, static_cast<double>(k[0])) + k[5];
    }
    return x < 0 ? k[7] - y : y;
  };
  // With d = 0.04045, samples 0.04 and -0.01 fall on the linear part and 0.2 on the power part;
  // 1.4 checks that nothing clamps at 1.
  const float xs[] = {0.0f, 0.01f, 0.04f, 0.2f, 0.5f, 1.0f, -0.3f, -0.01f, 1.4f};
  for (float x : xs) {
    SCOPED_TRACE(x);
    float a[4] = {0, 0, x, 0}, b[4] = {0, 0, x, 0}, c[4] = {0, 0, x, 0};
    StepParametric(a, 1, 4, &b12);
    StepParametric(b, 1, 4, &b12neg);
    StepParametricLinear(c, 1, 4, &b13);
    EXPECT_NEAR(a[2], p12(k12, x), 2e-6);
    EXPECT_NEAR(b[2], p12(k12neg, x), 2e-6);
    EXPECT_FALSE(std::isnan(b[2]));  // a negative base gives c, never powf's NaN
    EXPECT_NEAR(c[2], p13(k13, x), 2e-6);
  }
  float neg[4] = {0, 0, 0.1f, 0};
  StepParametric(neg, 1, 4, &b12neg);
  EXPECT_EQ(neg[2], 0.2f);
  neg[2] = -0.1f;
  StepParametric(neg, 1, 4, &b12neg);
  // The base 0.1 - 0.5 is negative, so y is c = 0.2 and the mirror gives 0.9 - 0.2. The expected
  // value is computed in float to allow exact equality.
  EXPECT_EQ(neg[2], 0.9f - 0.2f);
}

// Power laws that leave the float range saturate at its largest value, on both sides of the
// mirror; NaN passes as NaN.
TEST(StepCurveKernels, PowerLawsSaturateInsteadOfOverflowing) {
  const GuardedTable t(2048, Gamma22);
  // 3 to the power 107 is about 1e51, far above the float maximum of about 3.4e38.
  const float gamma[8] = {107.0f};
  const float k12[8] = {107.0f, 1.0f, 0.0f, 0.0f, 0, 0, 0, 0};
  const float k13[8] = {107.0f, 1.0f, 0.0f, 1.0f, 0.01f, 0.0f, 0.0f, 0};
  const float power[4] = {107.0f, 1.0f, 0.0f, 0.0f};
  const StepSmallTableBlock g = SmallBlock(t, 0, gamma, 0, nullptr);
  const StepSmallTableBlock p12 = SmallBlock(t, 0, k12, 0, nullptr);
  const StepSmallTableBlock p13 = SmallBlock(t, 0, k13, 0, nullptr);
  // Sample 3 is at position 6144, well past the limit of 1024, so it takes the power law and not
  // the table.
  const StepSmallTableBlock continued = SmallBlock(t, 0, gamma, 1024, power);
  using Kernel = void (*)(float*, uint32_t, uint32_t, const StepSmallTableBlock*);
  const struct {
    const char* what;
    Kernel kernel;
    const StepSmallTableBlock* block;
  } kernels[] = {{"gamma", StepGamma, &g},
                 {"parametric", StepParametric, &p12},
                 {"parametric with linear part", StepParametricLinear, &p13},
                 {"table with power continuation", StepCurvePower, &continued}};
  for (const auto& k : kernels) {
    SCOPED_TRACE(k.what);
    float px[12] = {3.0f, 0, 0, 0, -3.0f, 0, 0, 0, std::nanf(""), 0, 0, 0};
    k.kernel(px, 3, 4, k.block);
    EXPECT_EQ(px[0], FLT_MAX);
    // The mirror constants are 0 (m in the parametric blocks, entry 0 in the table), so the
    // negative side must be exactly the negated maximum.
    EXPECT_EQ(px[4], -FLT_MAX);
    EXPECT_FALSE(std::isinf(px[8]));
  }
}

TEST(StepCurveKernels, PowerContinuationAboveTheLimit) {
  const GuardedTable t(2048, Gamma22);
  const uint32_t limit = 1600;
  const float power[4] = {1.8f, 1.2f, 0.01f, -0.02f};  // g, a, b, c
  const float none[8] = {};
  const StepSmallTableBlock block = SmallBlock(t, 0, none, limit, power);
  // 1600 / 2048 = 0.78125 is exact in a float, so this sample maps to position 1600 with no
  // rounding, and nextafter gives the very first sample beyond it.
  const float atLimit = static_cast<float>(limit) / 2048.0f;
  const float above = std::nextafter(atLimit, 1.0f);
  float a[4] = {atLimit}, b[4] = {above}, c[4] = {-above}, d[4] = {2.0f};
  StepCurvePower(a, 1, 4, &block);
  StepCurvePower(b, 1, 4, &block);
  StepCurvePower(c, 1, 4, &block);
  StepCurvePower(d, 1, 4, &block);
  EXPECT_EQ(a[0], t[limit]);  // exactly at the limit: the table
  // The law takes a table position, so a is divided by 2048 to cancel the scale: in effect y =
  // (1.2 x + 0.01)^1.8 - 0.02.
  const double k = 1.2 / 2048.0;
  auto law = [&](double x) { return std::pow(2048.0 * x * k + 0.01, 1.8) - 0.02; };
  EXPECT_NEAR(b[0], law(above), 1e-6);
  // Negative samples beyond the limit are mirrored about entry 0: twice t[0] minus the law at |x|.
  EXPECT_NEAR(c[0], 2.0 * t[0] - law(above), 1e-6);
  // The result is about 4.85, so the continued part is not clamped to 1.
  EXPECT_NEAR(d[0], law(2.0), 1e-5);

  const GuardedTable big(4095, Gamma22);
  const StepLargeTableBlock large{0, 4095, big.Entries(), 3000, power};
  float e[8] = {0.5f, 0, 0, 0, 0.9f, 0, 0, 0};
  StepTablePower(e, 2, 4, &large);
  // 0.5 maps to position 2047.5, below the limit of 3000, so it is interpolated; 0.9 maps to
  // 3685.5 and uses the law.
  EXPECT_NEAR(e[0], Lerp(big, 4095.0 * 0.5f), 1e-6);
  EXPECT_NEAR(e[4], std::pow(4095.0 * 0.9f * (1.2f / 4095.0f) + 0.01, 1.8) - 0.02, 1e-6);
}

// Owns the arrays behind a segmented curve block. With n breakpoints there are n + 1 segments, and
// the per-segment vectors need one element for each of them, even where it is unused.
struct Segments {
  std::vector<float> breakpoints;
  std::vector<uint32_t> kinds, types, counts;
  std::vector<const float*> params, samples;
  // The block points into these vectors, so the object must outlive it and the vectors must not be
  // resized afterwards.
  StepSegmentedCurveBlock Block(uint32_t channel) const {
    return {channel,       static_cast<uint32_t>(kinds.size()), breakpoints.data(), kinds.data(), types.data(),
            params.data(), counts.data(),                        samples.data()};
  }
};

TEST(StepSegmentedCurve, SegmentsFormulasAndSamples) {
  const float f0[] = {2.0f, 1.0f, 0.0f, 0.0f};                 // x^2
  const float f1[] = {1.0f, 0.5f, 9.0f, 1.0f, 0.1f};           // 0.5 log10(9x + 1) + 0.1
  const float f2[] = {0.25f, 2.0f, 1.0f, 0.0f, 0.0f};          // 0.25 * 2^x
  const float sampled[] = {0.04f, 0.1f, 0.3f, 0.5f, 0.9f};     // (0.2, 0.8]
  Segments seg;
  seg.breakpoints = {0.2f, 0.8f, 1.0f};
  seg.kinds = {FourCC("parf"), FourCC("samf"), FourCC("parf"), FourCC("parf")};
  seg.types = {0, 0, 1, 2};
  seg.counts = {0, 5, 0, 0};
  // A formula segment has parameters and no samples; the sampled one has five samples and null
  // parameters, so its type is only a filler.
  seg.params = {f0, nullptr, f1, f2};
  seg.samples = {nullptr, sampled, nullptr, nullptr};
  const StepSegmentedCurveBlock block = seg.Block(1);

  auto run = [&](float x) {
    float px[4] = {9.0f, x, 9.0f, 9.0f};
    StepSegmentedCurve(px, 1, 4, &block);
    // The other channels hold 9 as a marker; a write to the wrong channel would replace it.
    EXPECT_EQ(px[0], 9.0f);
    return px[1];
  };
  EXPECT_NEAR(run(0.2f), 0.2 * 0.2, 1e-7);                   // a breakpoint belongs to the lower segment
  const float justAbove = 0.2000001f;
  // Five samples span 0.2 to 0.8 in four equal steps, the first sample lying on the lower
  // breakpoint. The position is therefore the fraction of the segment times 4.
  const double u = (justAbove - 0.2f) / (0.8f - 0.2f) * 4.0;
  EXPECT_NEAR(run(justAbove), 0.04 + (0.1 - 0.04) * u, 1e-6);
  EXPECT_EQ(run(0.8f), 0.9f);                                // upper breakpoint: last sample
  // 0.5 is halfway, position 2, so the expected value is the third sample, 0.3.
  EXPECT_NEAR(run(0.5f), 0.1 + (0.3 - 0.1) * ((0.5f - 0.2f) / 0.6f * 4.0 - 1.0), 2e-6);
  EXPECT_NEAR(run(0.9f), 0.5 * std::log10(9.0 * 0.9f + 1.0) + 0.1, 1e-6);
  EXPECT_NEAR(run(1.5f), 0.25 * std::pow(2.0, 1.5), 1e-6);   // above every breakpoint
  EXPECT_NEAR(run(-0.5f), 0.25, 1e-7);                       // (-0.5)^2
  EXPECT_TRUE(std::isnan(run(kNaN)));  // a NaN lands in the last segment, never in a sampled one

  // One segment and no breakpoints: the breakpoint array is empty, and the formula must apply to
  // every sample, so 3 gives 9.
  Segments one;
  one.kinds = {FourCC("parf")};
  one.types = {0};
  one.counts = {0};
  one.params = {f0};
  one.samples = {nullptr};
  const StepSegmentedCurveBlock single = one.Block(0);
  float px[4] = {3.0f};
  StepSegmentedCurve(px, 1, 4, &single);
  EXPECT_EQ(px[0], 9.0f);
}

TEST(StepKernels, ReachedThroughTheirSlots) {
  EnsureKernelTable();
  const QORKernelTable& t = KernelTable();
  // Comparing addresses catches a kernel placed in the wrong slot, which tests that call the
  // functions directly cannot see.
  EXPECT_EQ(t.StepMatrixOffset, &StepMatrixOffset);
  EXPECT_EQ(t.StepMatrixOffsetClamp,
            CpuFeatureUsable(CpuFeature::kAvx2) ? &StepMatrixOffsetClampAvx2 : &StepMatrixOffsetClamp);
  // Slots with an AVX2 version depend on the CPU, so the expected address is chosen by the same
  // feature check.
  EXPECT_EQ(t.StepCurve, CpuFeatureUsable(CpuFeature::kAvx2) ? &StepCurveAvx2 : &StepCurve);
  EXPECT_EQ(t.StepTablePower, &StepTablePower);
  EXPECT_EQ(t.StepSegmentedCurve, &StepSegmentedCurve);
  EXPECT_EQ(t.StepMatrixMxN, &StepMatrixMxN);
}

}  // namespace
