// The device-link writer: the fixed header, the order and sizes of its tags, the MD5
// identifier, and the curves-only link.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "lut_test_support.h"
#include "profile/builtin_profiles.h"
#include "synthesis_test_support.h"
#include "platform/clock.h"
#include "profile/curve_record.h"
#include "profile/text_tag_writers.h"
#include "runtime/md5.h"
#include "runtime/qor_stream.h"
#include "synthesis/device_link_profile.h"

namespace {

// A small tag of its own under one or two signatures.
class BytesTag : public CProfileTag {
 public:
  using CProfileTag::CProfileTag;
  // Must equal what Write emits: an 8-byte type head and one 4-byte number. The directory sizes
  // read back in these tests depend on it.
  uint32_t Size() override { return 12; }
  void Write(QORStream& stream) override {
    WriteTypeHead(stream, FourCC("data"));
    stream.WriteU32(7);
  }
};

struct Entry {
  uint32_t signature, offset, size;
};

// Reads the tag directory of a profile: a count at offset 128, right after the fixed header, then
// 12 bytes per tag from 132. The second entry therefore starts at 144. The bytes must hold a whole
// profile, since nothing is checked here.
std::vector<Entry> Directory(const std::vector<uint8_t>& bytes) {
  std::vector<Entry> entries(BE32At(&bytes[128]));
  for (size_t i = 0; i < entries.size(); ++i) {
    const uint8_t* e = &bytes[132 + 12 * i];
    entries[i] = {BE32At(e), BE32At(e + 4), BE32At(e + 8)};
  }
  return entries;
}

class DeviceLinkWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    const platform::SystemTime fixed{2026, 12, 26, 21, 30, 5};
    platform::SetSystemTimeForTesting(&fixed);
  }
  void TearDown() override { platform::SetSystemTimeForTesting(nullptr); }
  LUTEngine e;
};

TEST_F(DeviceLinkWriter, HeaderAndDefaultTags) {
  // Two signatures for one tag should give two directory entries that share an offset, with the
  // data stored once.
  BytesTag transform(FourCC("A2B0"), FourCC("A2B1"));
  QORRef<QORProfile> link(BuildDeviceLinkProfile(e.engine, FourCC("RGB "), FourCC("CMYK"), &transform, nullptr));
  const std::vector<uint8_t> bytes = ProfileBytes(link.Get());
  EXPECT_EQ(BE32At(&bytes[0]), bytes.size());
  EXPECT_EQ(BE32At(&bytes[4]), FourCC("TLVO"));
  EXPECT_EQ(BE32At(&bytes[8]), 0x04000000u);
  EXPECT_EQ(BE32At(&bytes[12]), FourCC("link"));
  EXPECT_EQ(BE32At(&bytes[16]), FourCC("RGB "));
  EXPECT_EQ(BE32At(&bytes[20]), FourCC("CMYK"));
  // The date is six 16-bit numbers from offset 24, year first, so month is at 26 and seconds at
  // 34.
  EXPECT_EQ(BE16At(&bytes[24]), 2026);
  EXPECT_EQ(BE16At(&bytes[26]), 12);
  EXPECT_EQ(BE16At(&bytes[34]), 5);
  EXPECT_EQ(BE32At(&bytes[40]), 0u);  // platform
  EXPECT_EQ(BE32At(&bytes[48]), 0u);  // manufacturer
  EXPECT_EQ(BE32At(&bytes[64]), 0u);  // intent
  // From offset 68 the header holds the D50 white as three 16.16 numbers: 0xF6D6 is 63190/65536 =
  // 0.9642.
  EXPECT_EQ(BE32At(&bytes[68]), 0x0000F6D6u);
  EXPECT_EQ(BE32At(&bytes[72]), 0x00010000u);
  EXPECT_EQ(BE32At(&bytes[76]), 0x0000D32Du);
  EXPECT_EQ(BE32At(&bytes[80]), FourCC("TLVO"));

  const std::vector<Entry> dir = Directory(bytes);
  ASSERT_EQ(dir.size(), 5u);
  EXPECT_EQ(dir[0].signature, FourCC("desc"));
  // A one-language text tag takes 28 bytes before its UTF-16 text: 15 characters make 28 + 30 =
  // 58.
  EXPECT_EQ(dir[0].size, 58u);
  EXPECT_EQ(dir[1].signature, FourCC("cprt"));
  // The 58 bytes are padded to 60 so that the next tag starts on a multiple of four, while the
  // directory keeps the unpadded size.
  EXPECT_EQ(dir[1].offset, dir[0].offset + 60);
  EXPECT_EQ(dir[1].size, 110u);
  EXPECT_EQ(dir[2].signature, FourCC("pseq"));
  EXPECT_EQ(dir[2].size, 116u);
  EXPECT_EQ(dir[3].signature, FourCC("A2B0"));
  EXPECT_EQ(dir[4].signature, FourCC("A2B1"));
  EXPECT_EQ(dir[3].offset, dir[4].offset);
  EXPECT_EQ(dir[3].size, dir[4].size);
  QORRef<QORString> copyright(link->Copyright());
  EXPECT_EQ(std::u16string(copyright->Unicode()), u"Copyright 2026 Tolvo Systems Incorporated");
  QORRef<QORString> description(link->Description());
  EXPECT_EQ(std::u16string(description->Unicode()), u"QOR Device Link");

  // The identifier is the MD5 of the bytes with flags, intent and identifier zeroed.
  std::vector<uint8_t> zeroed = bytes;
  std::fill(zeroed.begin() + 44, zeroed.begin() + 48, 0);
  std::fill(zeroed.begin() + 64, zeroed.begin() + 68, 0);
  std::fill(zeroed.begin() + 84, zeroed.begin() + 100, 0);
  QORMD5 md5;
  md5.Update(zeroed.data(), uint32_t(zeroed.size()));
  EXPECT_TRUE(std::equal(bytes.begin() + 84, bytes.begin() + 100, md5.Final()));
}

TEST_F(DeviceLinkWriter, TheCallersDescriptionComesFirst) {
  BytesTag transform(FourCC("A2B0"));
  CDescriptionMLUCTag own(e.engine, "Grade");
  QORRef<QORProfile> link(BuildDeviceLinkProfile(e.engine, FourCC("RGB "), FourCC("RGB "), &transform, &own));
  const std::vector<Entry> dir = Directory(ProfileBytes(link.Get()));
  // One entry fewer than with the defaults, because this transform has a single signature. The
  // caller's description replaces the default one; an added second one would make five.
  ASSERT_EQ(dir.size(), 4u);
  EXPECT_EQ(dir[0].signature, FourCC("desc"));
  EXPECT_EQ(dir[0].size, 28u + 10);
  QORRef<QORString> description(link->Description());
  EXPECT_EQ(std::u16string(description->Unicode()), u"Grade");
}

TEST_F(DeviceLinkWriter, CurvesLinkHoldsOnlyBCurves) {
  std::vector<uint16_t> ramp(256);
  // Half a ramp, ending at 255 * 257 / 2 = 32767, cannot be mistaken for an identity curve. Entry
  // 200 is 25700.
  for (uint32_t i = 0; i < 256; ++i) ramp[i] = static_cast<uint16_t>(i * 257 / 2);
  // The record points at ramp's storage, so ramp must stay alive and unresized while the link is
  // built.
  const CurveRecord curve{2, 256, ramp.data()};
  const CurveRecord* curves[3] = {&curve, &curve, &curve};
  QORRef<QORProfile> link(BuildCurvesDeviceLink(e.engine, FourCC("RGB "), curves));
  EXPECT_EQ(link->Header().colorSpace, FourCC("RGB "));
  EXPECT_EQ(link->Header().pcs, FourCC("RGB "));
  const std::vector<uint8_t> tag = TagBytes(ProfileBytes(link.Get()), FourCC("A2B0"));
  ASSERT_GE(tag.size(), 32u + 524);
  EXPECT_EQ(BE32At(&tag[0]), FourCC("mAB "));
  // Offset 12 of an mAB tag gives the place of the B curves, counted from the start of the tag.
  // The next four slots are for the matrix, M curves, grid and A curves, where 0 means absent.
  const uint32_t b = BE32At(&tag[12]);
  for (uint32_t slot = 16; slot < 32; slot += 4) EXPECT_EQ(BE32At(&tag[slot]), 0u) << slot;
  EXPECT_EQ(BE32At(&tag[b]), FourCC("curv"));
  EXPECT_EQ(BE32At(&tag[b + 8]), 256u);
  EXPECT_EQ(BE16At(&tag[b + 12 + 2 * 200]), ramp[200]);
  EXPECT_EQ(BE32At(&tag[b + 524]), FourCC("curv"));  // the next channel, 4-aligned
}

TEST_F(DeviceLinkWriter, UnderivableCurvesAreNoIdentityLink) {
  // Both sides are RGB, so the colour space gives no reason to refuse; what is lacking is the tone
  // curves.
  BytesTag transform(FourCC("A2B0"));
  QORRef<QORProfile> link(BuildDeviceLinkProfile(e.engine, FourCC("RGB "), FourCC("RGB "), &transform, nullptr));
  // A device link has no tone curves to derive: the request fails rather than writing three
  // empty (identity) curves.
  EXPECT_NE(CodeOf([&] { QORRef<QORProfile>(BuildRGBCurvesDeviceLink(e.engine, link.Get(), 0)); }), 0u);
}

// The curves link of an sRGB profile takes a channel's progress (linear light along its chord)
// back to the device value: the sRGB encoding, read here by Little CMS from the link's bytes.
TEST_F(DeviceLinkWriter, CurvesLinkOfSRGBInvertsItsToneCurves) {
  QORRef<QORProfile> srgb(BuiltInProfile(e.engine, FourCC("sRGB")));
  QORRef<QORProfile> link(BuildRGBCurvesDeviceLink(e.engine, srgb.Get(), 0));
  LcmsProfile lcms(ProfileBytes(link.Get()));
  ASSERT_NE(lcms.handle, nullptr);
  EXPECT_EQ(cmsGetDeviceClass(lcms.handle), cmsSigLinkClass);
  // The point 0.002 falls on the straight part of the encoding, below 0.0031308, and gives
  // 0.02584; 0.5 falls on the power part and gives about 0.7354.
  for (const double x : {0.0, 0.002, 0.05, 0.2, 0.5, 0.8, 1.0}) {
    SCOPED_TRACE(x);
    const double encoded = x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
    const double in[3] = {x, x, x};
    const std::array<double, 3> out = LcmsEvalTag(lcms.handle, cmsSigAToB0Tag, in, 1.0);
    // The tolerance is below one 8-bit step, 1/255 = 0.0039, and leaves room for interpolation
    // between curve entries.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[c], encoded, 3e-3) << c;
  }
}

}  // namespace
