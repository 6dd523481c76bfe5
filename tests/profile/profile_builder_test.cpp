// The profile builder: header defaults, running size, layout and the made profile.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "profile/basic_tags.h"
#include "profile/curve_tag_writers.h"
#include "profile/profile_builder.h"
#include "profile/text_tag_writers.h"
#include "profile_test_engine.h"
#include "runtime/qor_stream.h"
#include "tag_writer_bytes.h"

namespace {

// Builds small profiles from header fields and tag writers, then checks the running size, the
// written bytes and the profile opened from them. AddTag takes a writer by pointer and adds its
// padded size and directory entries to header.size at once. The writer's Write runs only when the
// bytes are produced, so the writer has to stay alive until then, and its failures appear at
// MakeProfile and not at AddTag. The expected offsets follow from a 128-byte header, a 4-byte tag
// count and 12 bytes for each directory entry.
uint32_t Sig(const char (&s)[5]) { return FourCC(s); }

// Year, month, day, hour, minute, second. A fixed date keeps headers equal between builds, which
// the sharing test at the end depends on.
constexpr uint16_t kDate[6] = {2026, 12, 26, 7, 43, 58};

// A writer whose Size does not match what it writes.
class LyingTag : public CProfileTag {
 public:
  using CProfileTag::CProfileTag;
  // Claims four bytes more than Write puts out.
  uint32_t Size() override { return 16; }
  void Write(QORStream& stream) override { stream.WriteZeros(12); }
};

// A writer that only reports a size.
class SizedTag : public CProfileTag {
 public:
  SizedTag(uint32_t sig, uint32_t size) : CProfileTag(sig), size_(size) {}
  // Any size can be claimed without memory behind it, which lets the 32-bit limits be tested with
  // tags of about a gigabyte.
  uint32_t Size() override { return size_; }
  void Write(QORStream&) override {}

 private:
  uint32_t size_;
};

}  // namespace

TEST(ProfileBuilder, DefaultHeader) {
  ProfileTestEngine engine;
  CProfileBuilder builder(engine, Sig("mntr"), Sig("RGB "), Sig("XYZ "), 1, kDate);
  const auto b = BuilderBytes(builder);
  // 128 bytes of header and a tag count of zero in 4 bytes.
  ASSERT_EQ(b.size(), 132u);
  const ProfileHeaderRecord h = DecodeProfileHeader(b.data());
  EXPECT_EQ(h.size, 132u);
  EXPECT_EQ(h.cmm, Sig("TLVO"));
  EXPECT_EQ(h.version, 0x02100000u);
  EXPECT_EQ(h.deviceClass, Sig("mntr"));
  EXPECT_EQ(h.colorSpace, Sig("RGB "));
  EXPECT_EQ(h.pcs, Sig("XYZ "));
  EXPECT_EQ(h.year, 2026);
  EXPECT_EQ(h.second, 58);
  EXPECT_EQ(h.signature, Sig("acsp"));
  EXPECT_EQ(h.platform, Sig("APPL"));
  EXPECT_EQ(h.flags, 0u);
  EXPECT_EQ(h.manufacturer, Sig("none"));
  EXPECT_EQ(h.model, 0u);
  EXPECT_EQ(h.attributes[0] | h.attributes[1], 0u);
  EXPECT_EQ(h.intent, 1u);
  // The D50 white in s15Fixed16: 0xF6D6 / 65536 is about 0.9642, and 0x00010000 is 1.0.
  EXPECT_EQ(h.illuminant[0], 0x0000F6D6);
  EXPECT_EQ(h.illuminant[1], 0x00010000);
  EXPECT_EQ(h.illuminant[2], 0x0000D32C);
  EXPECT_EQ(h.creator, Sig("TLVO"));
  // The bytes after the creator field, up to the end of the header, stay zero.
  for (int i = 84; i < 128; ++i) EXPECT_EQ(b[i], 0) << i;
  EXPECT_EQ(ReadBE32(b.data() + 128), 0u);

  // No date: the clock's UTC time.
  const platform::SystemTime fixed{2030, 2, 3, 4, 5, 6};
  // The fixed time is in place only while the constructor runs. The checks after the reset still
  // see 2030, because the constructor has already copied the date into the header.
  platform::SetSystemTimeForTesting(&fixed);
  CProfileBuilder now(engine, Sig("prtr"), Sig("CMYK"), Sig("Lab "), 0);
  platform::SetSystemTimeForTesting(nullptr);
  EXPECT_EQ(now.header.year, 2030);
  EXPECT_EQ(now.header.month, 2);
  EXPECT_EQ(now.header.second, 6);

  // From a record: copied as given, ID included; only the size is reset.
  ProfileHeaderRecord record = h;
  // A size that must not survive: the copy starts without tags, so it has to go back to 132.
  record.size = 9999;
  record.version = 0x04200000;
  record.id[0] = 0x5A;
  CProfileBuilder copy(engine, record);
  EXPECT_EQ(copy.header.size, 132u);
  EXPECT_EQ(copy.header.version, 0x04200000u);
  EXPECT_EQ(copy.header.id[0], 0x5A);
}

TEST(ProfileBuilder, NoTagsGivesAProfileThatDoesNotOpen) {
  ProfileTestEngine engine;
  CProfileBuilder builder(engine, Sig("mntr"), Sig("RGB "), Sig("XYZ "), 0, kDate);
  // Such a builder can write its 132 bytes, as DefaultHeader shows, but MakeProfile refuses them.
  EXPECT_EQ(CodeOf([&] { builder.MakeProfile(); }), QOR_ERR_BPRO);
}

TEST(ProfileBuilder, OneXYZTag) {
  ProfileTestEngine engine;
  CProfileBuilder builder(engine, Sig("mntr"), Sig("RGB "), Sig("XYZ "), 0, kDate);
  CXYZTag white(Sig("wtpt"));
  white.X = 0.9642;
  white.Y = 1.0;
  white.Z = 0.8249;
  builder.AddTag(&white);
  // 132 for the empty profile, 12 for the directory entry and 20 for the XYZ tag.
  EXPECT_EQ(builder.header.size, 164u);
  const auto b = BuilderBytes(builder);
  EXPECT_EQ(ReadBE32(b.data() + 128), 1u);
  EXPECT_EQ(ReadBE32(b.data() + 132), Sig("wtpt"));
  // The first tag starts right after the directory: 128 + 4 + 12.
  EXPECT_EQ(ReadBE32(b.data() + 136), 144u);
  EXPECT_EQ(ReadBE32(b.data() + 140), 20u);
  EXPECT_EQ(ReadBE32(b.data() + 144), Sig("XYZ "));

  QORRef<QORProfile> profile(builder.MakeProfile());
  ASSERT_NE(profile.Get(), nullptr);
  EXPECT_EQ(profile->Size(), 164u);
  EXPECT_EQ(profile->TagOffset(Sig("wtpt")), 144u);
  EXPECT_EQ(profile->TagType(Sig("wtpt")), Sig("XYZ "));
  int32_t xyz[3];
  ASSERT_TRUE(profile->ReadXYZTag(Sig("wtpt"), xyz));
  EXPECT_EQ(xyz[1], 0x10000);
}

TEST(ProfileBuilder, OneObjectUnderThreeSignaturesIsWrittenOnce) {
  ProfileTestEngine engine;
  CProfileBuilder builder(engine, Sig("mntr"), Sig("RGB "), Sig("XYZ "), 0, kDate);
  CTRCTag curve(Sig("rTRC"), Sig("gTRC"), Sig("bTRC"));
  curve.gamma = 2.2;
  builder.AddTag(&curve);
  // Three directory entries bring 132 to 168. The curve is added once: 14 bytes, padded to 16.
  EXPECT_EQ(builder.header.size, 184u);
  const auto b = BuilderBytes(builder);
  EXPECT_EQ(ReadBE32(b.data() + 128), 3u);
  for (int i = 0; i < 3; ++i) {
    // The three entries point at the same data and give the true length of 14, without the
    // padding.
    EXPECT_EQ(ReadBE32(b.data() + 136 + 12 * i), 168u);
    EXPECT_EQ(ReadBE32(b.data() + 140 + 12 * i), 14u);
  }
  EXPECT_EQ(ReadBE32(b.data() + 168), Sig("curv"));
  // The curve ends at byte 182, and two zero bytes fill it up to a multiple of four.
  EXPECT_EQ(b[182], 0);
  EXPECT_EQ(b[183], 0);
}

TEST(ProfileBuilder, LimitsAndFaults) {
  ProfileTestEngine engine;
  CProfileBuilder builder(engine, Sig("mntr"), Sig("RGB "), Sig("XYZ "), 0, kDate);
  CXYZTag tag(Sig("wtpt"));
  // One object added again and again uses up a place each time, so the limit counts calls to
  // AddTag and not distinct writers.
  for (uint32_t i = 0; i < CProfileBuilder::kMaxTags; ++i) builder.AddTag(&tag);
  const uint32_t size = builder.header.size;
  EXPECT_EQ(CodeOf([&] { builder.AddTag(&tag); }), QOR_ERR_PARM);
  // A refused tag leaves the size and the count as they were.
  EXPECT_EQ(builder.header.size, size);
  EXPECT_EQ(builder.TagObjectCount(), 32u);

  // Offsets and the running size stay within 32 bits (and each padded size below 2^31).
  CProfileBuilder huge(engine, Sig("mntr"), Sig("RGB "), Sig("XYZ "), 0, kDate);
  // 0x7FFFFFFE rounded up to a multiple of four is 0x80000000, which is 2^31 and already too large
  // for a single tag.
  SizedTag quarter(Sig("big1"), 0x3FFFFFF0u), over(Sig("big2"), 0x7FFFFFFEu);
  EXPECT_EQ(CodeOf([&] { huge.AddTag(&over); }), QOR_ERR_BPRO);
  for (int i = 0; i < 3; ++i) huge.AddTag(&quarter);
  EXPECT_EQ(huge.header.size, 132u + 3 * (0x3FFFFFF0u + 12));
  // Three tags bring the size to 0xC0000078. A fourth would add 0x3FFFFFFC and give 0x100000074,
  // which no longer fits in 32 bits.
  EXPECT_EQ(CodeOf([&] { huge.AddTag(&quarter); }), QOR_ERR_BPRO);
  EXPECT_EQ(huge.TagObjectCount(), 3u);

  // A writer that writes less than its Size would shift every later tag.
  CProfileBuilder lying(engine, Sig("mntr"), Sig("RGB "), Sig("XYZ "), 0, kDate);
  LyingTag liar(Sig("zzzz"));
  lying.AddTag(&liar);
  EXPECT_EQ(CodeOf([&] { lying.MakeProfile(); }), QOR_ERR_BPRO);

  // A tag writer's failure passes on, and the buffer is freed (the sanitizer checks leaks).
  CProfileBuilder bad(engine, Sig("mntr"), Sig("RGB "), Sig("XYZ "), 0, kDate);
  const CurveRecord noEntries{2, 4, nullptr};
  CTRCTag broken(Sig("kTRC"));
  // AddTag still accepts the curve; its missing entries come to light only when MakeProfile writes
  // it.
  broken.table = &noEntries;
  bad.AddTag(&broken);
  EXPECT_EQ(CodeOf([&] { bad.MakeProfile(); }), QOR_ERR_PARM);
}

TEST(ProfileBuilder, EqualBytesShareOneProfile) {
  ProfileTestEngine engine;
  // Builder and writers end with the lambda, so the profile it returns has to stand on its own.
  auto make = [&] {
    CProfileBuilder builder(engine, Sig("mntr"), Sig("GRAY"), Sig("XYZ "), 0, kDate);
    CXYZTag white(Sig("wtpt"));
    white.Y = 1;
    CTRCTag gray(Sig("kTRC"));
    CDescriptionTag desc(nullptr, "Shared");
    builder.AddTag(&desc);
    builder.AddTag(&white);
    builder.AddTag(&gray);
    return builder.MakeProfile();
  };
  QORRef<QORProfile> a(make());
  QORRef<QORProfile> b(make());
  // The same object and not merely an equal one: the second build finds the first profile, which
  // is still held by a.
  EXPECT_EQ(a.Get(), b.Get());
}
