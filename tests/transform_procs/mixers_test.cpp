// The mixer procedures: tables made from real gray profiles, and applying mixers to images.
#include <cmath>
#include <cstring>
#include <vector>

#include "lcms_support.h"
#include "transform_procs_fixture.h"

namespace {

using Mixers = TransformProcs;

BufferDescriptor Packed(uint32_t packing, void* data, uint32_t originRow = 0, uint32_t originColumn = 0) {
  BufferDescriptor d{};
  d.packing = packing;
  d.originRow = originRow;
  d.originColumn = originColumn;
  d.data = data;
  return d;
}

std::vector<uint16_t> Image(size_t pixels) {
  std::vector<uint16_t> v(pixels * 4);
  for (size_t i = 0; i < v.size(); ++i) v[i] = uint16_t(i * 2654435761u >> 16);
  return v;
}

std::vector<uint8_t> Ramp8() {
  std::vector<uint8_t> v(256);
  for (int i = 0; i < 256; ++i) v[i] = uint8_t(i);
  return v;
}

// Spot black at full opacity over white writes the ramp itself into Y: lerp(0, 32768, w) = w.
// The ramp follows the profile's luminance between gray 0 and gray 255 as Little CMS reads it.
TEST_F(Mixers, SpotRampFollowsTheGrayProfile) {
  for (double gamma : {1.0, 1.8, 2.2}) {
    const Bytes bytes = LcmsGrayBytes(gamma);
    QORProfileRef gray = Open(bytes);
    const QORColorXYZ black{0, 0, 0, 0};
    QORTransformRef spot = nullptr;
    ASSERT_EQ(MakeSpotMixerXYZ(&spot, &black, 1.0, gray), 0u);
    std::vector<uint16_t> image(256 * 4, 32768);
    const std::vector<uint8_t> mask = Ramp8();
    ASSERT_EQ(ApplyTransform(spot, mask.data(), image.data(), 256, QORPacking_g8k0, QORPacking_PXYZ, nullptr), 0u);

    LcmsProfile lp = OpenLcms(bytes);
    LcmsProfile xyz(cmsCreateXYZProfile());
    LcmsTransform t(cmsCreateTransform(lp.get(), TYPE_GRAY_8, xyz.get(), TYPE_XYZ_DBL, INTENT_RELATIVE_COLORIMETRIC, 0));
    cmsCIEXYZ out[256];
    cmsDoTransform(t.get(), mask.data(), out, 256);
    EXPECT_EQ(image[0 * 4 + 2], 0u);
    EXPECT_EQ(image[255 * 4 + 2], 32768u);
    // The engine's gray curve rises linearly over the first gray levels (4 units a level),
    // where a pure power curve is flatter: up to 28 units apart at gamma 2.2 below level 16;
    // above it the two agree within a unit or two.
    int shadows = 0, rest = 0;
    for (int i = 0; i < 256; ++i) {
      const double w = (out[i].Y - out[0].Y) / (out[255].Y - out[0].Y) * 32768.0;
      const int diff = int(std::lround(std::fabs(w - image[i * 4 + 2])));
      (i < 16 ? shadows : rest) = std::max(i < 16 ? shadows : rest, diff);
    }
    EXPECT_LE(shadows, 32) << "gamma " << gamma;
    EXPECT_LE(rest, 2) << "gamma " << gamma;
    Release(spot);
    Release(gray);
  }
}

TEST_F(Mixers, SpotFromAGrayThatDarkensFails) {
  const uint16_t down[2] = {65535, 0};
  cmsToneCurve* curve = cmsBuildTabulatedToneCurve16(nullptr, 2, down);
  LcmsProfile p(cmsCreateGrayProfile(cmsD50_xyY(), curve));
  cmsFreeToneCurve(curve);
  QORProfileRef gray = Open(LcmsProfileBytes(p.get()));
  const QORColorXYZ c{0, 100, 100, 100};
  QORTransformRef out = reinterpret_cast<QORTransformRef>(uintptr_t(0x1234));
  EXPECT_EQ(MakeSpotMixerXYZ(&out, &c, 0.5, gray), QOR_ERR_BPRO);
  EXPECT_EQ(out, nullptr);
  Release(gray);
}

// Weight 32768 leaves every pixel bit for bit: an alpha mixer of opacity 0, the spot mixer at
// mask 255 and the tint mixer at entries of weight 0.
TEST_F(Mixers, FullWeightLeavesPixelsUnchanged) {
  QORProfileRef gray = Open(LcmsGrayBytes(2.2));
  const QORColorXYZ c{5, 1000, 2000, 3000};
  QORTintEntry table[256];
  for (auto& e : table) e = {0, 32768, 32768, 32768};
  QORTransformRef alpha = nullptr, spot = nullptr, tint = nullptr;
  ASSERT_EQ(MakeAlphaMixerXYZ(&alpha, &c, 0.0), 0u);
  ASSERT_EQ(MakeSpotMixerXYZ(&spot, &c, 0.5, gray), 0u);
  ASSERT_EQ(MakeTintMixerXYZ(&tint, table, 0.5), 0u);
  const std::vector<uint16_t> before = Image(300);
  std::vector<uint8_t> mask(300);
  for (size_t i = 0; i < mask.size(); ++i) mask[i] = uint8_t(i);
  const std::vector<uint8_t> full(300, 255);
  const struct {
    QORTransformRef t;
    const uint8_t* mask;
  } cases[] = {{alpha, mask.data()}, {spot, full.data()}, {tint, mask.data()}};
  for (const auto& k : cases) {
    std::vector<uint16_t> image = before;
    ASSERT_EQ(ApplyTransform(k.t, k.mask, image.data(), 300, QORPacking_g8k0, QORPacking_PXYZ, nullptr), 0u);
    EXPECT_EQ(image, before);
  }
  Release(alpha);
  Release(spot);
  Release(tint);
  Release(gray);
}

// An alpha mixer of opacity 1: mask 0 gives the colour, mask 255 the pixel, mask 254 the
// weight 32768 - 129.
TEST_F(Mixers, AlphaWeightsAtFullOpacity) {
  const QORColorXYZ c{5, 0, 0, 0};
  QORTransformRef alpha = nullptr;
  ASSERT_EQ(MakeAlphaMixerXYZ(&alpha, &c, 1.0), 0u);
  std::vector<uint16_t> image(3 * 4, 32768);
  const uint8_t mask[3] = {0, 254, 255};
  ASSERT_EQ(ApplyTransform(alpha, mask, image.data(), 3, QORPacking_g8k0, QORPacking_PXYZ, nullptr), 0u);
  EXPECT_EQ(image[1], 0u);
  EXPECT_EQ(image[4 + 1], 32768u - 129u);
  EXPECT_EQ(image[8 + 1], 32768u);
  EXPECT_EQ(image[0], 32768u);  // the pad stays
  Release(alpha);
}

// Opacity 0 turns every non-white entry into a full tint (an ink product); with opacity the
// table is normalised so that the entry farthest from white gets the full weight.
TEST_F(Mixers, TintTables) {
  QORTintEntry table[256];
  for (auto& e : table) e = {0, 32768, 32768, 32768};
  table[1] = {0, 16384, 16384, 16384};  // the farthest: weight 32768, colour kept
  table[2] = {0, 24576, 24576, 24576};  // half as far: weight 16384, colour pushed to 16384
  const uint8_t mask[3] = {0, 1, 2};
  struct Case {
    double opacity;
    uint16_t y[3];  // over a white image
  } cases[] = {{0.0, {32768, 16384, 24576}}, {1.0, {32768, 16384, 24576}}};
  for (const Case& k : cases) {
    QORTransformRef tint = nullptr;
    ASSERT_EQ(MakeTintMixerXYZ(&tint, table, k.opacity), 0u);
    std::vector<uint16_t> image(3 * 4, 32768);
    ASSERT_EQ(ApplyTransform(tint, mask, image.data(), 3, QORPacking_g8k0, QORPacking_PXYZ, nullptr), 0u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(image[i * 4 + 2], k.y[i]) << k.opacity << " entry " << i;
    Release(tint);
  }
}

// The squares follow the image: cut into two row bands with their origins, or staged in
// chunks through an unaligned destination, the result is that of the whole.
TEST_F(Mixers, CheckerboardStaysOnTheImage) {
  const QORColorXYZ c1{1, 100, 200, 300}, c2{2, 400, 500, 600};
  QORTransformRef checker = nullptr;
  ASSERT_EQ(MakeCheckerMixerXYZ(&checker, 8, &c1, &c2), 0u);
  const uint32_t rows = 40, cols = 70;
  std::vector<uint8_t> alpha(rows * cols);
  for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = uint8_t(i % 3 == 0 ? 0 : i * 31);
  const std::vector<uint16_t> before = Image(rows * cols);

  std::vector<uint16_t> whole = before;
  BufferDescriptor s = Packed(QORPacking_g8k0, alpha.data()), d = Packed(QORPacking_PXYZ, whole.data());
  ASSERT_EQ(ApplyGeneral(checker, &s, &d, rows, cols, nullptr), 0u);
  EXPECT_NE(whole, before);

  std::vector<uint16_t> halves = before;
  const uint32_t top = 17;
  BufferDescriptor s1 = Packed(QORPacking_g8k0, alpha.data()), d1 = Packed(QORPacking_PXYZ, halves.data());
  BufferDescriptor s2 = Packed(QORPacking_g8k0, alpha.data() + top * cols, top),
                   d2 = Packed(QORPacking_PXYZ, halves.data() + top * cols * 4, top);
  ASSERT_EQ(ApplyGeneral(checker, &s1, &d1, top, cols, nullptr), 0u);
  ASSERT_EQ(ApplyGeneral(checker, &s2, &d2, rows - top, cols, nullptr), 0u);
  EXPECT_EQ(halves, whole);

  std::vector<uint8_t> raw(before.size() * 2 + 1);
  std::memcpy(raw.data() + 1, before.data(), before.size() * 2);
  BufferDescriptor du = Packed(QORPacking_PXYZ, raw.data() + 1);
  ASSERT_EQ(ApplyGeneral(checker, &s, &du, rows, cols, nullptr), 0u);
  std::vector<uint16_t> staged(before.size());
  std::memcpy(staged.data(), raw.data() + 1, before.size() * 2);
  EXPECT_EQ(staged, whole);
  Release(checker);
}

}  // namespace

namespace {

// Merged onto a colour transform, a mixer works on the pixels the colour transform has just
// written: applying the merge equals applying the two one after the other.
TEST_F(Mixers, MergedMixerBlendsOverTheRenderedPixels) {
  auto ProfileFromCode = Proc<QOR_ProfileFromCodeProc2>("ProfileFromCode");
  ASSERT_NE(ProfileFromCode, nullptr);
  QORProfileRef gray = Open(LcmsGrayBytes(2.2)), flat = nullptr;
  ASSERT_EQ(ProfileFromCode(&flat, FourCC("fXYZ")), 0u);
  QORTransformRef colour = Make(gray, flat, 1);
  const QORColorXYZ c{3, 40000, 10000, 5000};
  QORTransformRef alpha = nullptr, merged = nullptr;
  ASSERT_EQ(MakeAlphaMixerXYZ(&alpha, &c, 0.75), 0u);
  ASSERT_EQ(MergeTransforms(&merged, colour, alpha, 1), 0u);
  const std::vector<uint8_t> mask = Ramp8();
  std::vector<uint16_t> once(256 * 4), twice(256 * 4);
  ASSERT_EQ(ApplyTransform(merged, mask.data(), once.data(), 256, QORPacking_g8k0, QORPacking_PXYZ, nullptr), 0u);
  ASSERT_EQ(ApplyTransform(colour, mask.data(), twice.data(), 256, QORPacking_g8k0, QORPacking_PXYZ, nullptr), 0u);
  const std::vector<uint16_t> rendered = twice;
  ASSERT_EQ(ApplyTransform(alpha, mask.data(), twice.data(), 256, QORPacking_g8k0, QORPacking_PXYZ, nullptr), 0u);
  EXPECT_EQ(once, twice);
  EXPECT_EQ(std::vector<uint16_t>(once.end() - 4, once.end()), std::vector<uint16_t>(rendered.end() - 4, rendered.end()))
      << "mask 255 leaves the rendered white";
  EXPECT_NE(once[1], rendered[1]) << "mask 0 mixes in three quarters of the colour";
  Release(merged);
  Release(alpha);
  Release(colour);
  Release(flat);
  Release(gray);
}

}  // namespace
