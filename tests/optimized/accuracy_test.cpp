// Each table class against the exact transform it stands in for, on a grid of inputs in the
// class's native packings. Bounds are in output codes (8-bit, or 15+1 units for 'PXYZ'); they
// cover the interpolation error of the class's grid over the pair's real profiles.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <typeinfo>

#include "kernels/packing_codes.h"
#include "optimized/optimized_selection.h"
#include "optimized_fixture.h"
#include "qor/packing.h"

namespace {

struct Bound {
  const char* source;
  const char* destination;
  uint32_t level;
  double largest;  // largest difference of one output component
  double mean;     // mean difference over all components
};

// clang-format off
const Bound kBounds[] = {
    {kGSCMYK,   kPSCMYK,   0, 8,    0.5},   // CMYK to CMYK, 16^4
    {kGSCMYK,   "LD50",    0, 4,    0.5},   // CMYK to Lab, 9^4 over adaptive curves
    {kGSCMYK,   kSRGB,     0, 34,   0.75},  // CMYK to RGB, 9^4: worst where sRGB clips at 0
    {kGSCMYK,   kSRGB,     1, 34,   0.75},
    {kGSCMYK,   "fXYZ",    0, 850,  50},    // CMYK to XYZ ('PXYZ' units, 32768 = white)
    {kGSCMYK,   "fXYZ",    1, 850,  50},
    {kGray,     kGSGray,   0, 0,    0},     // gray classes sample every code
    {kGray,     kSRGB,     0, 0,    0},
    {kGray,     "fXYZ",    0, 0,    0},
    {"LD50",    kGSLab,    0, 2,    0.1},   // Lab to Lab, 25^3
    {"LD50",    kSRGB,     0, 64,   1.0},   // Lab to RGB: worst in the clipped colours outside sRGB
    {"LD50",    kSRGB,     1, 64,   1.0},
    {"LD50",    "fXYZ",    0, 2600, 15},    // Lab to XYZ: worst at Z near 2.0, from 8-bit Lab nodes
    {kSRGB,     kGSCMYK,   0, 20,   0.5},   // RGB to CMYK, 25^3
    {kSRGB,     kGSGray,   0, 3,    0.5},   // RGB to gray, 16^3 over an adaptive curve
    {kSRGB,     "LD50",    0, 3,    0.5},   // RGB to Lab, 25^3 over an adaptive curve
    {kTableRGB, kSRGB,     0, 34,   1.0},   // RGB to RGB, 16^3: worst where sRGB clips at 0
    {kTableRGB, kSRGB,     1, 34,   1.0},
    {kTableRGB, "fXYZ",    0, 1200, 80},    // RGB to XYZ ('PXYZ' units)
    {kTableRGB, "fXYZ",    1, 1200, 80},
    {"fXYZ",    kGSCMYK,   0, 24,   0.6},   // XYZ to CMYK, 25^3 over Lab
    {"fXYZ",    kTableRGB, 0, 52,   1.2},   // XYZ to RGB, 25^3 over Lab
    {"fXYZ",    kTableRGB, 1, 52,   1.2},
};
// clang-format on

// Inputs on a grid of every axis of the packing: 33 steps for three inputs, 17 for four, every
// code for gray; 'PXYZ' up to 1.0.
std::vector<uint8_t> GridInputs(uint32_t packing, uint32_t& count) {
  std::vector<uint8_t> out;
  if (packing == QORPacking_g8k0) {
    for (uint32_t v = 0; v < 256; ++v) out.push_back(uint8_t(v));
    count = 256;
    return out;
  }
  const bool four = packing == QORPacking_cmyk;
  const uint32_t steps = four ? 17 : 33;
  const uint32_t axes = four ? 4 : 3;
  count = 1;
  for (uint32_t a = 0; a < axes; ++a) count *= steps;
  const uint32_t bytes = uint32_t(BytesPerPixel(packing));
  out.resize(uint64_t(count) * bytes);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t rest = i;
    for (int a = int(axes) - 1; a >= 0; --a) {
      const uint32_t k = rest % steps;
      rest /= steps;
      if (packing == QORPacking_PXYZ) {
        const uint16_t v = uint16_t(k * 1024);
        std::memcpy(&out[uint64_t(i) * 8 + 2 + 2 * a], &v, 2);
      } else {
        out[uint64_t(i) * bytes + a + (four ? 0 : 1)] = uint8_t(std::min<uint32_t>(255, k * (four ? 16 : 8)));
      }
    }
  }
  return out;
}

class Accuracy : public OptimizedTest {};

TEST_F(Accuracy, EveryClassStaysWithinItsBoundOfTheExactTransform) {
  for (const Bound& b : kBounds) {
    SCOPED_TRACE(std::string(b.source) + " -> " + b.destination + " level " + std::to_string(b.level));
    if (!Available(b.source, b.destination)) continue;
    QORRef<QORTransform> exact(Exact(b.source, b.destination));
    ASSERT_NE(exact.Get(), nullptr);
    QORRef<QORTransform> optimized(NewOptimizedTransform(exact.Get(), uint8_t(b.level)));
    ASSERT_NE(optimized.Get(), exact.Get());
    const uint32_t in = optimized->nativeInputs[0], out = optimized->nativeOutputs[0];
    uint32_t count = 0;
    const std::vector<uint8_t> source = GridInputs(in, count);
    const uint32_t outBytes = uint32_t(BytesPerPixel(out));
    std::vector<uint8_t> fast(uint64_t(count) * outBytes), slow(fast.size());
    optimized->ApplyBuffer(source.data(), fast.data(), count, in, out, 0);
    exact->ApplyBuffer(source.data(), slow.data(), count, in, out, 0);
    const bool words = out == QORPacking_PXYZ;
    const uint32_t skip = (out == QORPacking_prgb || out == QORPacking_plab) ? 1 : words ? 1 : 0;  // pads
    const uint32_t samples = words ? 4 : outBytes;
    double largest = 0, total = 0;
    uint64_t n = 0;
    for (uint32_t i = 0; i < count; ++i) {
      for (uint32_t s = skip; s < samples; ++s) {
        double x, y;
        if (words) {
          uint16_t p, q;
          std::memcpy(&p, &fast[uint64_t(i) * 8 + 2 * s], 2);
          std::memcpy(&q, &slow[uint64_t(i) * 8 + 2 * s], 2);
          x = p, y = q;
        } else {
          x = fast[uint64_t(i) * outBytes + s], y = slow[uint64_t(i) * outBytes + s];
        }
        if (std::fabs(x - y) > largest && std::getenv("QOR_DEBUG_WORST")) {
          std::printf("  worst at %u:", i);
          for (uint32_t k = 0; k < uint32_t(BytesPerPixel(in)); ++k) std::printf(" %u", source[uint64_t(i) * BytesPerPixel(in) + k]);
          std::printf(" -> fast %g exact %g (sample %u)\n", x, y, s);
        }
        largest = std::max(largest, std::fabs(x - y));
        total += std::fabs(x - y);
        ++n;
      }
    }
    const double mean = total / double(n);
    std::printf("%-52s -> %-52s level %u: largest %6.0f mean %7.3f\n", b.source, b.destination, b.level, largest,
                mean);
    EXPECT_LE(largest, b.largest);
    EXPECT_LE(mean, b.mean);
  }
}

}  // namespace
