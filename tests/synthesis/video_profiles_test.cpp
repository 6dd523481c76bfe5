// The nine video profiles: their header and tags, the same bytes for every request, and what
// Little CMS reads from their lut tags (white, black, primaries, code ranges).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "profile/builtin_profiles.h"
#include "profile/builtin_video_profiles.h"
#include "runtime/md5.h"
#include "synthesis_test_support.h"

namespace {

// X and Z are whole s15Fixed16 steps, 63190 / 65536 and 54060 / 65536. The header's Z is checked
// against 0xD32D, which is 54061, one step higher, so the two are not interchangeable in an exact
// comparison.
constexpr double kD50[3] = {0.964202880859375, 1.0, 0.82489013671875};
// Where the black code lands through A2B0; A2B1 takes the same code to zero.
constexpr double kBlack[3] = {0.00336, 0.0034731, 0.00287};
constexpr double kToXYZ = 65535.0 / 32768.0;  // lut tags' PCS XYZ encoding

struct Video {
  const char* code;
  const char* description;
  double black, white;        // code range as fractions
  double red[3];              // first column of the primaries matrix
};
// The limits are codes over the full scale: 16 / 255 for 8 bits, and for 10 bits 64 and 940 times
// 64, that is 4096 and 60160, over 65535.
const Video kVideos[] = {
    {"r6nf", "SDTV NTSC", 0, 1, {0.416290283203125, 0.2216796875, 0.013641357421875}},
    {"r6ns", "SDTV NTSC 16-235", 16 / 255.0, 235 / 255.0, {0.416290283203125, 0.2216796875, 0.013641357421875}},
    {"r6nS", "SDTV NTSC 64-940", 4096 / 65535.0, 60160 / 65535.0, {0.416290283203125, 0.2216796875, 0.013641357421875}},
    {"r6pf", "SDTV PAL", 0, 1, {0.4552459716796875, 0.2322845458984375, 0.0145263671875}},
    {"r6ps", "SDTV PAL 16-235", 16 / 255.0, 235 / 255.0, {0.4552459716796875, 0.2322845458984375, 0.0145263671875}},
    {"r6pS", "SDTV PAL 64-940", 4096 / 65535.0, 60160 / 65535.0, {0.4552459716796875, 0.2322845458984375, 0.0145263671875}},
    {"r7hf", "HDTV (Rec. 709)", 0, 1, {0.4360504150390625, 0.2224884033203125, 0.013916015625}},
    {"r7hs", "HDTV (Rec. 709) 16-235", 16 / 255.0, 235 / 255.0, {0.4360504150390625, 0.2224884033203125, 0.013916015625}},
    {"r7hS", "HDTV (Rec. 709) 64-940", 4096 / 65535.0, 60160 / 65535.0, {0.4360504150390625, 0.2224884033203125, 0.013916015625}},
};

// Reads the first four characters, so the string must have at least that many.
uint32_t Code(const char* s) { return QOR_FOURCC(s[0], s[1], s[2], s[3]); }

std::array<double, 3> Eval(cmsHPROFILE p, cmsTagSignature tag, const double in[3], double scale) {
  return LcmsEvalTag(p, tag, in, scale);
}

// Rec. 709 transfer from linear light to the normalised code.
double Rec709(double x) { return x < 0.018 ? 4.5 * x : 1.099 * std::pow(x, 0.45) - 0.099; }

TEST(VideoProfiles, HeaderTagsAndStableBytes) {
  LUTEngine e;
  for (const Video& v : kVideos) {
    QORRef<QORProfile> p(BuildVideoProfile(e.engine, Code(v.code)));
    const std::vector<uint8_t> bytes = ProfileBytes(p.Get());
    EXPECT_EQ(BE32At(&bytes[8]), 0x04200000u);
    EXPECT_EQ(BE32At(&bytes[12]), FourCC("scnr"));
    // The date is expected to be constant, not taken from the clock; a current date would change
    // the bytes, and with them the identifier, from one build to the next.
    EXPECT_EQ(BE16At(&bytes[24]), 2007);
    EXPECT_EQ(BE16At(&bytes[26]), 10);
    EXPECT_EQ(BE16At(&bytes[28]), 24);
    EXPECT_EQ(BE32At(&bytes[64]), 1u);
    EXPECT_EQ(BE32At(&bytes[76]), 0x0000D32Du);
    const uint32_t order[] = {FourCC("cprt"), FourCC("desc"), FourCC("wtpt"), FourCC("A2B0"), FourCC("A2B2"),
                              FourCC("A2B1"), FourCC("B2A0"), FourCC("B2A2"), FourCC("B2A1"), FourCC("chad"),
                              FourCC("tech"), FourCC("ciis")};
    // Asserted because the loop below reads twelve entries. Their order counts as well: the
    // colorimetric tables come after the perceptual and saturation ones.
    ASSERT_EQ(BE32At(&bytes[128]), 12u);
    for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(BE32At(&bytes[132 + 12 * i]), order[i]) << v.code << i;
    // The identifier is the MD5 of the bytes with flags, intent and identifier zeroed.
    std::vector<uint8_t> zeroed = bytes;
    for (size_t i : {44, 45, 46, 47, 64, 65, 66, 67}) zeroed[i] = 0;
    // The identifier's own 16 bytes must be zero while hashing, since a digest cannot cover
    // itself.
    std::fill(zeroed.begin() + 84, zeroed.begin() + 100, 0);
    QORMD5 md5;
    md5.Update(zeroed.data(), uint32_t(zeroed.size()));
    EXPECT_TRUE(std::equal(bytes.begin() + 84, bytes.begin() + 100, md5.Final())) << v.code;
    LcmsProfile lp(bytes);
    ASSERT_NE(lp.handle, nullptr) << v.code;
    wchar_t text[64];
    cmsGetProfileInfo(lp.handle, cmsInfoDescription, "en", "US", text, sizeof text);
    std::string ascii;
    for (wchar_t* c = text; *c; ++c) ascii += char(*c);
    EXPECT_EQ(ascii, v.description);
    QORRef<QORProfile> again(BuildVideoProfile(e.engine, Code(v.code)));
    EXPECT_EQ(ProfileBytes(again.Get()), bytes) << v.code;
  }
}

TEST(VideoProfiles, LittleCMSReadsWhiteBlackPrimariesAndRamp) {
  LUTEngine e;
  for (const Video& v : kVideos) {
    QORRef<QORProfile> p(BuildVideoProfile(e.engine, Code(v.code)));
    LcmsProfile lp(ProfileBytes(p.Get()));
    ASSERT_NE(lp.handle, nullptr) << v.code;
    const double white[3] = {v.white, v.white, v.white}, black[3] = {v.black, v.black, v.black};
    // Pure red leaves the other channels at the black code, not at 0: for 16-235 that is (235, 16,
    // 16) / 255. Linear light is then (1, 0, 0), so the result is the first column of the matrix.
    const double red[3] = {v.white, v.black, v.black};
    const auto w = Eval(lp.handle, cmsSigAToB1Tag, white, kToXYZ);
    const auto b = Eval(lp.handle, cmsSigAToB0Tag, black, kToXYZ);
    const auto b1 = Eval(lp.handle, cmsSigAToB1Tag, black, kToXYZ);
    const auto r = Eval(lp.handle, cmsSigAToB1Tag, red, kToXYZ);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(w[i], kD50[i], 2e-4) << v.code;
      EXPECT_NEAR(b[i], kBlack[i], 1e-4) << v.code;
      EXPECT_NEAR(b1[i], 0.0, 1e-4) << v.code;
      EXPECT_NEAR(r[i], v.red[i], 2e-4) << v.code;
    }
    // A gray ramp of linear light encodes to the Rec. 709 codes within the range, and back.
    for (int k = 0; k <= 10; ++k) {
      const double y = k / 10.0;
      // Divided by 65535 / 32768 to get the stored encoding: a Y of 0.5 goes in as about 0.25. The
      // output is a device code, hence the scale of 1 in the next call.
      const double pcs[3] = {kD50[0] * y / kToXYZ, kD50[1] * y / kToXYZ, kD50[2] * y / kToXYZ};
      const auto rgb = Eval(lp.handle, cmsSigBToA1Tag, pcs, 1.0);
      // For y = 0.5 the curve gives 1.099 * 0.732 - 0.099 = 0.7055; in the 16-235 range that
      // becomes 16 / 255 + 219 / 255 * 0.7055, about 0.6687.
      const double expected = v.black + (v.white - v.black) * Rec709(y);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(rgb[c], expected, 3e-4) << v.code << " " << y;
      const double code[3] = {expected, expected, expected};
      // The way back starts from the computed code, not from rgb, so an error in the inverse table
      // cannot cancel one here. Y alone is compared: the white has Y 1, so the result is y itself.
      EXPECT_NEAR(Eval(lp.handle, cmsSigAToB1Tag, code, kToXYZ)[1], y, 3e-4) << v.code << " " << y;
    }
    // The perceptual inverse takes the black point back to the black code.
    const double bk[3] = {kBlack[0] / kToXYZ, kBlack[1] / kToXYZ, kBlack[2] / kToXYZ};
    for (double c : Eval(lp.handle, cmsSigBToA0Tag, bk, 1.0)) EXPECT_NEAR(c, v.black, 3e-4) << v.code;
  }
}

// The catalogue hands out the same live profile for a code.
TEST(VideoProfiles, CatalogueCodes) {
  LUTEngine e;
  QORRef<QORProfile> a(BuiltInProfile(e.engine, FourCC("r7hs")));
  QORRef<QORProfile> b(BuiltInProfile(e.engine, FourCC("r7hs")));
  ASSERT_NE(a.Get(), nullptr);
  EXPECT_EQ(ProfileBytes(a.Get()), ProfileBytes(b.Get()));
  EXPECT_EQ(std::memcmp(a->Header().id, b->Header().id, 16), 0);
  // A code outside the table raises QOR_ERR_PARM instead of giving some default profile.
  EXPECT_EQ(CodeOf([&] { BuildVideoProfile(e.engine, FourCC("r7hx")); }), QOR_ERR_PARM);
}

}  // namespace
