// The number scanner of the LUT texts: the classic notation only, the type's range enforced,
// and the failed state sticking until the stream is moved.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "synthesis/lut_text_stream.h"

namespace {

// The text must outlive the stream.
LUTTextStream Over(std::string_view text) {
  // The stream gets a pointer and a length, so the view needs no terminating NUL.
  return LUTTextStream(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// `value` is compared only when `ok` is true; the 0 in a failing row is filler.
struct RealCase {
  const char* text;
  bool ok;
  double value;
};

TEST(LUTTextStream, RealsFollowTheClassicGrammar) {
  // Overflow and underflow differ: 1e400 fails, while 1e-400 succeeds as 0. A number also ends at
  // the first character that cannot continue it, so "0x10" reads as 0 and "5e" as 5.
  const RealCase cases[] = {
      {"0.5", true, 0.5},      {"  -1.25e2", true, -125.0}, {"+3", true, 3.0},     {".5", true, 0.5},
      {"7.", true, 7.0},       {"1E-3", true, 0.001},       {"\t\r\n2", true, 2.0}, {"1e400", false, 0},
      {"-1e400", false, 0},    {"1e-400", true, 0.0},       {"inf", false, 0},     {"nan", false, 0},
      {"0x10", true, 0.0},     {"-", false, 0},             {".", false, 0},       {"", false, 0},
      {",5", false, 0},        {"5e", true, 5.0},
  };
  for (const RealCase& c : cases) {
    LUTTextStream s = Over(c.text);
    // No row expects -99, so a read that reports success without storing a value is caught.
    double v = -99;
    EXPECT_EQ(s.ReadDouble(v), c.ok) << c.text;
    EXPECT_EQ(s.Failed(), !c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(LUTTextStream, IntegersAndTheirRanges) {
  struct IntCase {
    const char* text;
    bool signedOk;
    int32_t signedValue;
    bool unsignedOk;
    uint32_t unsignedValue;
    bool u16Ok;
  };
  // The rows sit on the edges of the types: 4294967295 fits 32 unsigned bits but not 32 signed
  // ones, and 65536 is one past the 16-bit range. A minus sign makes the unsigned reads fail; -1
  // does not wrap to 4294967295.
  const IntCase cases[] = {
      {"17", true, 17, true, 17, true},
      {"-1", true, -1, false, 0, false},
      {"+8", true, 8, true, 8, true},
      {"65536", true, 65536, true, 65536, false},
      {"4294967295", false, 0, true, 4294967295u, false},
      {"4294967296", false, 0, false, 0, false},
      {"2147483648", false, 0, true, 2147483648u, false},
      {"x1", false, 0, false, 0, false},
  };
  for (const IntCase& c : cases) {
    // Each read needs its own stream, because a read moves the position and a failure would carry
    // over to the next type.
    LUTTextStream a = Over(c.text), b = Over(c.text), d = Over(c.text);
    int32_t s = 0;
    uint32_t u = 0;
    uint16_t w = 0;
    EXPECT_EQ(a.ReadInt(s), c.signedOk) << c.text;
    EXPECT_EQ(b.ReadUnsigned(u), c.unsignedOk) << c.text;
    EXPECT_EQ(d.ReadU16(w), c.u16Ok) << c.text;
    if (c.signedOk) {
      EXPECT_EQ(s, c.signedValue) << c.text;
    }
    if (c.unsignedOk) {
      EXPECT_EQ(u, c.unsignedValue) << c.text;
    }
  }
}

TEST(LUTTextStream, AnIntegerStopsWhereItsDigitsEndAndFailureSticks) {
  LUTTextStream s = Over("12.5 7");
  int32_t v = 0;
  ASSERT_TRUE(s.ReadInt(v));
  EXPECT_EQ(v, 12);
  EXPECT_FALSE(s.ReadInt(v));  // ".5" is no integer
  EXPECT_FALSE(s.ReadInt(v));  // still failed
  // Offset 5 is the '7' of "12.5 7"; moving there also clears the failed state.
  s.Seek(5);
  ASSERT_TRUE(s.ReadInt(v));
  EXPECT_EQ(v, 7);
}

TEST(LUTTextStream, TheTextEndsAtItsFirstNulByte) {
  // The explicit length of 6 keeps the NUL and the " 3" behind it, which a plain literal would
  // lose.
  const std::string text("1 2\0 3", 6);
  LUTTextStream s = Over(text);
  double v;
  EXPECT_TRUE(s.ReadDouble(v));
  EXPECT_TRUE(s.ReadDouble(v));
  // The 3 lies within the given length but behind the NUL, so it is not reached.
  EXPECT_FALSE(s.ReadDouble(v));
  EXPECT_TRUE(s.MetEnd());
}

TEST(LUTTextStream, FirstWordsAndLines) {
  // The run of 257 letters is one more than the longest word accepted.
  const std::string text = "  \tTITLE  x\r\n\nLUT_3D_SIZE\n" + std::string(257, 'A') + "\n";
  LUTTextStream s = Over(text);
  std::string_view w;
  ASSERT_TRUE(s.ReadFirstWord(w));
  EXPECT_EQ(w, "TITLE");
  // One of the two spaces after TITLE is gone and the CR is kept. The LF is consumed but not
  // returned, so the next read starts on the blank line.
  EXPECT_EQ(s.RestOfLine(), " x\r");
  ASSERT_TRUE(s.ReadFirstWord(w));
  EXPECT_EQ(w, "");  // the LF is left for the line
  s.SkipLine();
  ASSERT_TRUE(s.ReadFirstWord(w));
  EXPECT_EQ(w, "LUT_3D_SIZE");
  s.SkipLine();
  EXPECT_FALSE(s.ReadFirstWord(w));  // longer than 256 characters
  // Skipping a line still works after the failed word read.
  s.SkipLine();
  EXPECT_FALSE(s.Exhausted());
  s.SkipLine();
  EXPECT_TRUE(s.MetEnd());
}

// The flag admits a sign and a fraction. An exponent is refused even then, although ReadDouble
// accepts one.
TEST(LUTTextStream, NumberWords) {
  EXPECT_TRUE(IsNumberWord("0.25", true));
  EXPECT_TRUE(IsNumberWord("-1", true));
  EXPECT_FALSE(IsNumberWord("-1", false));
  EXPECT_FALSE(IsNumberWord("1e-5", true));
  EXPECT_FALSE(IsNumberWord("", true));
  EXPECT_TRUE(IsNumberWord("1023", false));
}

}  // namespace
