// Error transport, bounded strings, the float-mode guard and profile IDs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/bounded_string.h"
#include "runtime/mxcsr_guard.h"
#include "runtime/profile_id.h"
#include "runtime/qor_exception.h"

// The first character lands in the top byte, so codes can be read off in a hex dump: 'g' 0x67, 'e'
// 0x65, 'n' 0x6E and the padding space 0x20 give 0x67656E20. Three-letter codes therefore need
// their trailing space.
TEST(ErrorCodes, FourCharacterValues) {
  EXPECT_EQ(FourCC("gen "), 0x67656E20u);
  EXPECT_EQ(FourCC("memF"), 0x6D656D46u);
  EXPECT_EQ(QOR_ERR_UPRC, FourCC("uPrC"));
  EXPECT_EQ(QOR_ERR_IO, FourCC("io  "));
  try {
    // The throw must not return. If it did, FAIL would end the test before the handler could
    // compare the code.
    ThrowQORError(QOR_ERR_BPRO);
    FAIL();
  } catch (const QORException& e) {
    EXPECT_EQ(e.Code(), FourCC("bPro"));
  }
}

TEST(ErrorCodes, OnlyResourceErrorsArePassedOn) {
  for (uint32_t code : {QOR_ERR_MEMF, QOR_ERR_STKF, QOR_ERR_SCRF}) EXPECT_TRUE(IsResourceError(code));
  // Zero, the success value, must not count as a resource error either.
  for (uint32_t code : {QOR_ERR_GEN, QOR_ERR_PARM, QOR_ERR_BPRO, QOR_ERR_UPRO, 0u}) EXPECT_FALSE(IsResourceError(code));
}

// One row per call. `size` is the capacity including the terminator, and `count` matters to the
// two counted operations alone. A result of -2 means the text was cut but still terminated: "abc"
// plus "def" in 6 bytes leaves "abcde".
struct BoundedCase {
  const char* name;
  int op;  // 0 cpy, 1 cat, 2 ncpy, 3 ncat
  const char* initial;
  const char* src;
  size_t size;
  size_t count;
  int32_t result;
  const char* expect;
};

TEST(BoundedStrings, Table) {
  const BoundedCase cases[] = {
      {"cpy fits", 0, "", "abc", 4, 0, 0, "abc"},
      {"cpy truncates", 0, "", "abc", 3, 0, -2, "ab"},
      {"cpy exact empty", 0, "zz", "", 1, 0, 0, ""},
      {"cat fits", 1, "abc", "de", 6, 0, 0, "abcde"},
      {"cat truncates", 1, "abc", "def", 6, 0, -2, "abcde"},
      {"cat onto full buffer", 1, "abcde", "x", 6, 0, -2, "abcde"},
      {"ncpy count first", 2, "", "abcdef", 8, 3, 0, "abc"},
      {"ncpy buffer first", 2, "", "abcdef", 3, 3, -2, "ab"},
      {"ncpy fills with count-th byte", 2, "", "abcdef", 3, 3, -2, "ab"},
      {"ncpy count zero", 2, "q", "abcdef", 8, 0, 0, ""},
      {"ncpy src shorter than count", 2, "", "ab", 8, 5, 0, "ab"},
      {"ncat count", 3, "xy", "abcdef", 8, 2, 0, "xyab"},
      {"ncat count zero keeps", 3, "xy", "abcdef", 8, 0, 0, "xy"},
      {"ncat truncates", 3, "xy", "abcdef", 5, 4, -2, "xyab"},
  };
  for (const auto& c : cases) {
    char buf[16];
    std::memset(buf, '#', sizeof buf);
    std::strcpy(buf, c.initial);
    // Taken after the initial text is in place, because that text may reach past `size`: with "zz"
    // and size 1 the byte at index 1 is 'z', not '#'. The table's sizes stay below 16, so the
    // index is inside the array.
    const char after = buf[c.size];
    int32_t r = 0;
    switch (c.op) {
      case 0: r = BoundedStrCpy(buf, c.size, c.src); break;
      case 1: r = BoundedStrCat(buf, c.size, c.src); break;
      case 2: r = BoundedStrNCpy(buf, c.size, c.src, c.count); break;
      default: r = BoundedStrNCat(buf, c.size, c.src, c.count); break;
    }
    EXPECT_EQ(r, c.result) << c.name;
    EXPECT_STREQ(buf, c.expect) << c.name;
    EXPECT_EQ(buf[c.size], after) << c.name << ": wrote past the buffer";
  }
}

TEST(BoundedStrings, InvalidArguments) {
  char buf[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(BoundedStrCat(buf, 4, "x"), -1);  // no terminator within size
  // A refused call still empties a buffer that has room, so a caller ignoring the result doesn't
  // read stale text.
  EXPECT_EQ(buf[0], 0);
  // Null with size 0 passes for concatenation, and for a counted copy of zero characters. The
  // plain copy refuses it, as it has a terminator to store.
  EXPECT_EQ(BoundedStrCat(nullptr, 0, "x"), 0);
  EXPECT_EQ(BoundedStrCat(nullptr, 3, "x"), -1);
  EXPECT_EQ(BoundedStrCpy(nullptr, 0, "x"), -1);
  EXPECT_EQ(BoundedStrCpy(nullptr, 8, "x"), -1);
  EXPECT_EQ(BoundedStrNCpy(nullptr, 0, "x", 0), 0);
  EXPECT_EQ(BoundedStrNCpy(nullptr, 0, "x", 1), -1);
  std::strcpy(buf, "ab");
  EXPECT_EQ(BoundedStrCpy(buf, 4, nullptr), -1);
  EXPECT_EQ(buf[0], 0);
  std::strcpy(buf, "ab");
  EXPECT_EQ(BoundedStrCpy(buf, 0, "x"), -1);  // size 0 must not touch the buffer
  EXPECT_STREQ(buf, "ab");
}

TEST(FloatModeGuard, SetsAndRestoresOnlyWhenChanged) {
  const uint32_t original = ReadFloatControlWord();
  // Clearing flush-to-zero guarantees the guard something to change, whatever mode the thread
  // started in.
  const uint32_t other = (original & ~(MXCSRGuard::kRoundingMask | MXCSRGuard::kFlushToZero)) | 0x2000;
  WriteFloatControlWord(other);
  {
    MXCSRGuard guard;
    EXPECT_TRUE(guard.Changed());
    uint32_t now = ReadFloatControlWord();
    EXPECT_EQ(now & MXCSRGuard::kRoundingMask, 0u);
    EXPECT_EQ(now & MXCSRGuard::kFlushToZero, MXCSRGuard::kFlushToZero);
    // Bits outside the two masks must come through the guard untouched.
    EXPECT_EQ(now & ~(MXCSRGuard::kRoundingMask | MXCSRGuard::kFlushToZero),
              other & ~(MXCSRGuard::kRoundingMask | MXCSRGuard::kFlushToZero));
    MXCSRGuard inner;  // mode already right: loads and restores nothing
    EXPECT_FALSE(inner.Changed());
  }
  // The inner guard is destroyed first and writes nothing. The outer one then puts the saved word
  // back.
  EXPECT_EQ(ReadFloatControlWord(), other);
  // The control word belongs to the thread, so later tests would otherwise run in the altered
  // mode.
  WriteFloatControlWord(original);
}

TEST(ProfileID, NullAndEquality) {
  uint8_t a[16] = {};
  uint8_t b[16] = {};
  EXPECT_TRUE(IsNullProfileID(a));
  // Setting the last byte catches a comparison that stops short of all 16.
  b[15] = 1;
  EXPECT_FALSE(IsNullProfileID(b));
  EXPECT_FALSE(EqualProfileID(a, b));
  ClearProfileID(b);
  EXPECT_TRUE(EqualProfileID(a, b));
}
