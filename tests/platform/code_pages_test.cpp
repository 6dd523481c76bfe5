// Code-page conversions: UTF-8 both ways, the 8-bit tables, buffer limits and the
// settable ANSI code page and decimal separator.
#include <gtest/gtest.h>

#include <string>

#include "platform/code_pages.h"
#include "platform/intl_settings.h"

using namespace platform;

namespace {

// Converts short strings between 8-bit code pages and UTF-16, and checks the results, the returned
// counts and the process-wide settings. ToWide and ToBytes wrap the two conversion calls with
// 64-unit buffers and turn a count of zero or less into the marker "<fail>", so tests can compare
// strings directly. The settings test changes shared state and must put the defaults back.
std::u16string ToWide(uint32_t cp, const std::string& s, uint32_t flags = 0) {
  char16_t buf[64];
  // Length -1 means up to and including the terminator. An empty string therefore counts 1, which
  // keeps it apart from failure, and n - 1 drops the terminator again.
  int32_t n = MultiByteToWide(cp, flags, s.c_str(), -1, buf, 64);
  if (n <= 0) return u"<fail>";
  return std::u16string(buf, size_t(n - 1));
}

std::string ToBytes(uint32_t cp, const std::u16string& s) {
  char buf[64];
  int32_t n = WideToMultiByte(cp, s.c_str(), -1, buf, 64);
  if (n <= 0) return "<fail>";
  return std::string(buf, size_t(n - 1));
}

}  // namespace

TEST(CodePages, UTF8RoundTripsAndInvalidInput) {
  const std::u16string texts[] = {u"", u"abc", u"Gr\u00FCn", u"\u20AC\u2211\uFB01", u"\U0001F600 x"};
  for (const auto& t : texts) EXPECT_EQ(ToWide(kCodePageUTF8, ToBytes(kCodePageUTF8, t)), t);
  EXPECT_EQ(ToBytes(kCodePageUTF8, u"\u00E9"), "\xC3\xA9");
  EXPECT_EQ(ToBytes(kCodePageUTF8, u"\U0001F600"), "\xF0\x9F\x98\x80");
  // Invalid sequences: replaced without flags, refused with the reject flag.
  const char* bad[] = {"a\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\xFF"};
  // In order: an overlong form, an encoded surrogate, a value above U+10FFFF, a sequence cut
  // short, and a byte that UTF-8 does not use.
  for (const char* b : bad) {
    EXPECT_NE(ToWide(kCodePageUTF8, b).find(u'\uFFFD'), std::u16string::npos) << b;
    EXPECT_EQ(ToWide(kCodePageUTF8, b, kConvertRejectInvalid), u"<fail>") << b;
  }
  // A lone surrogate becomes U+FFFD in UTF-8.
  EXPECT_EQ(ToBytes(kCodePageUTF8, std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(CodePages, EightBitTablesFromTheCodeCharts) {
  const uint16_t* w = CodePageTable(kCodePageWindows1252);
  const uint16_t* m = CodePageTable(kCodePageMacRoman);
  ASSERT_NE(w, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(CodePageTable(932), nullptr);
  struct Row {
    uint8_t byte;
    uint16_t w1252, macRoman;
  } rows[] = {{0x41, 0x41, 0x41},     {0x80, 0x20AC, 0x00C4}, {0x81, 0x0081, 0x00C5}, {0x8A, 0x0160, 0x00E4},
              {0x9F, 0x0178, 0x00FC}, {0xA5, 0x00A5, 0x2022}, {0xBD, 0x00BD, 0x03A9}, {0xC9, 0x00C9, 0x2026},
              {0xDB, 0x00DB, 0x20AC}, {0xF0, 0x00F0, 0xF8FF}, {0xFF, 0x00FF, 0x02C7}};
  for (const Row& r : rows) {
    EXPECT_EQ(w[r.byte], r.w1252) << int(r.byte);
    EXPECT_EQ(m[r.byte], r.macRoman) << int(r.byte);
  }
  // Every byte round-trips through both tables.
  for (uint32_t cp : {kCodePageWindows1252, kCodePageMacRoman}) {
    std::string all;
    // With 255 different bytes, a full round trip also shows that no two of them share a
    // character.
    for (int i = 1; i < 256; ++i) all += char(i);
    char16_t wide[256];
    // An explicit length leaves out the terminator, so the count is 255 and not 256.
    ASSERT_EQ(MultiByteToWide(cp, 0, all.data(), int32_t(all.size()), wide, 256), 255);
    char back[256];
    ASSERT_EQ(WideToMultiByte(cp, wide, 255, back, 256), 255);
    EXPECT_EQ(std::string(back, 255), all) << cp;
  }
  // A character the page lacks becomes a question mark and does not fail the call.
  EXPECT_EQ(ToBytes(kCodePageWindows1252, u"\u2211"), "?");
}

TEST(CodePages, CapacityCountsAndFailures) {
  char16_t buf[4];
  EXPECT_EQ(MultiByteToWide(kCodePageUTF8, 0, "abc", -1, buf, 4), 4);
  EXPECT_EQ(MultiByteToWide(kCodePageUTF8, 0, "abcd", -1, buf, 4), 0);  // terminator does not fit
  // With no buffer and capacity 0 the call returns the size needed: two surrogates and the
  // terminator.
  EXPECT_EQ(MultiByteToWide(kCodePageUTF8, 0, "\xF0\x9F\x98\x80", -1, nullptr, 0), 3);
  EXPECT_EQ(MultiByteToWide(4242, 0, "abc", -1, buf, 4), 0);
  EXPECT_EQ(MultiByteToWide(kCodePageUTF8, 0, nullptr, -1, buf, 4), 0);
  char out[3];
  // Two bytes and the terminator just fit; the euro sign below needs three and the terminator.
  EXPECT_EQ(WideToMultiByte(kCodePageUTF8, u"\u00E9", -1, out, 3), 3);
  EXPECT_EQ(WideToMultiByte(kCodePageUTF8, u"\u20AC", -1, out, 3), 0);
  EXPECT_FALSE(IsCodePageInstalled(10001));
  EXPECT_TRUE(IsCodePageInstalled(kCodePageMacRoman));
}

TEST(CodePages, ANSICodePageAndDecimalSeparatorAreSettable) {
  EXPECT_EQ(SystemANSICodePage(), kCodePageUTF8);
  SetSystemANSICodePageForTesting(kCodePageWindows1252);
  EXPECT_EQ(SystemANSICodePage(), kCodePageWindows1252);
  // Zero removes the override and brings the default back.
  SetSystemANSICodePageForTesting(0);
  EXPECT_EQ(SystemANSICodePage(), kCodePageUTF8);

  char buf[32];
  EXPECT_EQ(GetIntlSetting("sDecimal", ".", buf, sizeof buf), 1u);
  EXPECT_STREQ(buf, ".");
  SetIntlDecimalSeparatorForTesting(",");
  GetIntlSetting("sDecimal", ".", buf, sizeof buf);
  EXPECT_STREQ(buf, ",");
  SetIntlDecimalSeparatorForTesting("long value");
  // Capacity 5 holds four characters and the terminator, so the value is cut to fit and the count
  // excludes the terminator.
  EXPECT_EQ(GetIntlSetting("sDecimal", ".", buf, 5), 4u);
  EXPECT_STREQ(buf, "long");
  SetIntlDecimalSeparatorForTesting(nullptr);
  GetIntlSetting("sDecimal", ".", buf, sizeof buf);
  EXPECT_STREQ(buf, ".");
}
