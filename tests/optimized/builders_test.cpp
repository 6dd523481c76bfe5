// The adaptive input curves of the CMYK to Lab table, from a CMYK to Lab transform whose inks
// act in chosen ways: a quadratic response with colour distances past 2^17 (the normalised
// distance needs 64-bit products), an ink whose distance somewhere exceeds its full-ink
// distance, and an ink that changes nothing.
#include <cmath>

#include "optimized/optimized_classes.h"
#include "optimized/optimized_table_classes.h"
#include "optimized_fixture.h"

namespace {

class ChosenInks : public QORTransform {
 public:
  explicit ChosenInks(QORGlobals* engine)
      : QORTransform(engine, nullptr, kQORColorTransform, FourCC("CMYK"), FourCC("Lab "), 0, 0, 0) {}
  // 'CMYK' (32768 no ink) to 'PLAB'.
  void ApplyPixels(const void* source, void* destination, uint32_t count, uint32_t, uint32_t) override {
    const uint16_t* in = static_cast<const uint16_t*>(source);
    uint16_t* out = static_cast<uint16_t*>(destination);
    for (uint32_t i = 0; i < count; ++i) {
      const uint16_t c = in[4 * i], m = in[4 * i + 1];
      const uint16_t q = Quadratic(c);
      uint16_t l = q;
      if (m != 32768) l = m == 0 ? 55535 : 25535;  // distance 10000 at full ink, 40000 between
      out[4 * i] = 0;
      out[4 * i + 1] = l;
      out[4 * i + 2] = q;
      out[4 * i + 3] = q;
    }
  }
  static uint16_t Quadratic(uint32_t v) {
    const double x = v / 32768.0;
    return static_cast<uint16_t>(std::lround(std::min(65535.0, 65535.0 * x * x)));
  }
};

TEST_F(OptimizedTest, CMYKInkCurvesFollowTheNormalisedColourDistance) {
  QORRef<QORTransform> probe(new (engine) ChosenInks(engine));
  QORRef<QORTransform> optimized(NewOptimizedCMYKtoLab(probe.Get()));
  auto* table = dynamic_cast<QOROptimizedCMYKtoLab*>(optimized.Get());
  ASSERT_NE(table, nullptr);
  const auto& curves = table->TableRecord().block.curves;
  uint16_t identity[256];
  for (uint32_t i = 0; i < 256; ++i) identity[i] = static_cast<uint16_t>((257 * i + 1) >> 1);
  // Cyan: 32768 (1 - d / d0) with d0 = 3 x 65535 is the quadratic itself, smoothed at the
  // bottom where it climbs less than 16 per code.
  EXPECT_EQ(curves[0][0], 0);
  EXPECT_EQ(curves[0][255], 32768);
  for (uint32_t i : {128u, 160u, 200u, 240u}) {
    const double expected = 32768.0 * std::pow(identity[i] / 32768.0, 2);
    EXPECT_NEAR(curves[0][i], expected, 300) << i;
  }
  // Magenta, whose distance passes its full-ink distance, yellow (flat here) and black, which
  // changes nothing: the identity.
  for (int ink = 1; ink < 4; ++ink)
    for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(curves[ink][i], identity[i]) << ink << " " << i;
  EXPECT_EQ(probe->ReferenceCount(), 1u);
  EXPECT_EQ(probe->LoadCount(), 0u);
}

}  // namespace
