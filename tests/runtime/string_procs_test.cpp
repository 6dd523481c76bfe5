// The string procedures as a host reaches them: through the broker stand-in.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "brokered_engine_test.h"
#include "library/qor_startup.h"
#include "qor/interface2.h"
#include "qor/qor.h"
#include "qor_broker/qor_broker.h"
#include "runtime/procedure_frame.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_string.h"

namespace {

// Starts an engine through the broker for each test and fetches the procedures by name, so the
// tests call them just as a host would. The broker is reset on both sides of a test, so no engine
// carries over to the next one.
class StringProcs : public BrokeredEngineTest {
 protected:
  void SetUp() override {
    ResetBroker();
    ASSERT_EQ(StartThroughBroker(&engine), 1);
    makeString = Proc<QOR_MakeStringProc2>("MakeString");
    makeUTF16 = Proc<QOR_MakeStringUTF16Proc>("MakeStringUTF16", true);
    makeUTF8 = Proc<QOR_MakeStringUTF8Proc>("MakeStringUTF8", true);
    ascii = Proc<QOR_StringASCIIProc2>("StringASCII");
    unicode = Proc<QOR_StringUnicodeProc2>("StringUnicode");
    localized = Proc<QOR_StringLocalizedProc2>("StringLocalized");
    utf16 = Proc<QOR_StringUTF16Proc>("StringUTF16", true);
    utf8 = Proc<QOR_StringUTF8Proc>("StringUTF8", true);
    unReference = Proc<QOR_UnReferenceStringProc2>("UnReferenceString");
    ASSERT_TRUE(makeString && makeUTF16 && makeUTF8 && ascii && unicode && localized && utf16 && utf8);
  }
  void TearDown() override { ResetBroker(); }

  // The caller owns the returned reference and gives it back with unReference.
  QORStringRef UTF16(const char16_t* text) {
    QORStringRef s = nullptr;
    EXPECT_EQ(makeUTF16(&s, text), 0u);
    return s;
  }

  QORGlobals* engine = nullptr;
  // The header's procedure types: the registered procedures have exactly these types.
  QOR_MakeStringProc2 makeString;
  QOR_MakeStringUTF16Proc makeUTF16;
  QOR_MakeStringUTF8Proc makeUTF8;
  QOR_StringASCIIProc2 ascii;
  QOR_StringUTF8Proc utf8;
  QOR_StringUnicodeProc2 unicode;
  QOR_StringLocalizedProc2 localized;
  QOR_StringUTF16Proc utf16;
  QOR_UnReferenceStringProc2 unReference;
};

// Four UTF-16 units, but five UTF-8 bytes because U+00FC takes two. With the terminator the counts
// are 5 and 6.
const char16_t kGruen[] = u"Gr\u00FCn";

}  // namespace

TEST_F(StringProcs, MakersCheckTheirArguments) {
  // A non-null junk value, so that finding null afterwards proves the maker cleared it.
  QORStringRef s = reinterpret_cast<QORStringRef>(0x1);
  EXPECT_EQ(makeString(&s, nullptr, nullptr), QOR_ERR_PARM);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(makeString(nullptr, "a", nullptr), QOR_ERR_PARM);
  s = reinterpret_cast<QORStringRef>(0x1);
  EXPECT_EQ(makeUTF16(&s, nullptr), QOR_ERR_PARM);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(makeUTF8(nullptr, "a"), QOR_ERR_PARM);

  ASSERT_EQ(makeString(&s, "plain", u"wide"), 0u);
  char buf[16];
  uint32_t count = 0;
  EXPECT_EQ(ascii(s, buf, &count, sizeof buf), 0u);
  EXPECT_STREQ(buf, "plain");
  // Counts include the terminator: five letters and one zero.
  EXPECT_EQ(count, 6u);
  EXPECT_EQ(unReference(s), 0u);

  // No engine: every maker refuses and clears its out.
  QORTerminate();
  s = reinterpret_cast<QORStringRef>(0x1);
  EXPECT_EQ(makeString(&s, "a", nullptr), QOR_ERR_PARM);
  EXPECT_EQ(s, nullptr);
}

TEST_F(StringProcs, ReadingTheWordGruen) {
  QORStringRef s = UTF16(kGruen);
  char buf[10];
  uint32_t count = 77;
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(ascii(s, buf, &count, sizeof buf), QOR_ERR_NOA);  // no maker derives ASCII
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(buf[0], 0);
  char16_t wide[8];
  EXPECT_EQ(unicode(s, wide, &count, 5), 0u);
  EXPECT_EQ(std::u16string(wide), kGruen);
  EXPECT_EQ(count, 5u);
  // Room for four units holds three characters and the terminator. The cut text is still delivered
  // along with the error.
  EXPECT_EQ(utf16(s, wide, &count, 4), QOR_ERR_STRO);
  EXPECT_EQ(std::u16string(wide), u"Gr\u00FC");
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(unicode, utf16);  // one procedure serves both
  // The size a host needs: no buffer, a capacity larger than any text.
  EXPECT_EQ(unicode(s, nullptr, &count, 0xFFFFFFFFu), 0u);
  EXPECT_EQ(count, 5u);
  // With neither a buffer nor a count there is nowhere to put an answer.
  EXPECT_EQ(unicode(s, nullptr, nullptr, 10), QOR_ERR_PARM);

  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(utf8(s, buf, &count, 10), 0u);
  EXPECT_STREQ(buf, "Gr\xC3\xBCn");
  EXPECT_EQ(count, 6u);
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(utf8(s, buf, &count, 5), QOR_ERR_PARM);  // the UTF-16 copy fits, the UTF-8 bytes do not
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(buf[0], 0);
  std::memset(buf, '#', sizeof buf);
  // Four units are too few for the UTF-16 text, so this stops before any conversion to bytes. The
  // count is the capacity plus one, not the six bytes that UTF-8 needs.
  EXPECT_EQ(utf8(s, buf, &count, 4), QOR_ERR_STRO);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(buf[0], '#');  // the caller's buffer is not written
  EXPECT_EQ(utf8(s, nullptr, &count, 0xFFFFFFFFu), 0u);  // no temporary of the host's size
  EXPECT_EQ(count, 6u);
  EXPECT_EQ(unReference(s), 0u);
}

TEST_F(StringProcs, LocalizedTextFollowsTheEngineLanguage) {
  // The holder owns the payload until Release passes it to the new string.
  StringPayloadHolder p(engine);
  p->AddLocalized(engine, u"Deutsch", QORLanguageCode('d', 'e'), QORLanguageCode('D', 'E'));
  p->AddLocalized(engine, u"Fran\u00E7ais", QORLanguageCode('f', 'r'), QORLanguageCode('F', 'R'));
  QORStringRef s = HandleOf<QORStringRef>(QORString::FromPayload(engine, p.Release()));
  // No entry is for fr and CA, so the look-up settles for the language and finds the French text.
  engine->Options().lang = QORLanguageCode('f', 'r');
  engine->Options().ctry = QORLanguageCode('C', 'A');
  char16_t wide[16];
  uint32_t count = 0;
  EXPECT_EQ(localized(s, wide, &count, 16), 0u);
  EXPECT_EQ(std::u16string(wide), u"Fran\u00E7ais");
  // No entry is Italian. Instead of another language the caller gets an error, a zero count and an
  // emptied buffer.
  engine->Options().lang = QORLanguageCode('i', 't');
  count = 9;
  wide[0] = u'#';
  EXPECT_EQ(localized(s, wide, &count, 16), QOR_ERR_NOL);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(wide[0], 0);
  EXPECT_EQ(unReference(s), 0u);
}

TEST_F(StringProcs, ForeignAndMissingStrings) {
  char16_t wide[8];
  uint32_t count = 5;
  EXPECT_EQ(unicode(nullptr, wide, &count, 8), QOR_ERR_PARM);
  EXPECT_EQ(count, 0u);
  QORGlobals* other = nullptr;
  // A second engine, independent of the broker's. Its string is a valid object but belongs to the
  // wrong engine, and gets a different code from a null handle.
  ASSERT_EQ(CreateGlobals(&other, nullptr, nullptr), 0u);
  QORString* foreign = QORString::Make(other, nullptr, u"x");
  count = 5;
  EXPECT_EQ(unicode(HandleOf<QORStringRef>(foreign), wide, &count, 8), QOR_ERR_GEN);
  EXPECT_EQ(count, 0u);
  // The string lives in the second engine's memory, so it is released before that engine ends.
  foreign->UnReference();
  Terminate(other);
  QORStringRef s = UTF16(u"");
  // An empty text still needs one unit for its terminator, and a capacity of 1 is enough.
  EXPECT_EQ(unicode(s, wide, &count, 1), 0u);
  EXPECT_EQ(count, 1u);
  unReference(s);
}

TEST_F(StringProcs, UTF8TextsThroughThe260UnitBuffer) {
  QORStringRef s = nullptr;
  ASSERT_EQ(makeUTF8(&s, "Gr\xC3\xBCn"), 0u);
  char16_t wide[8];
  uint32_t count = 0;
  EXPECT_EQ(unicode(s, wide, &count, 8), 0u);
  EXPECT_EQ(std::u16string(wide), kGruen);
  char buf[4];
  EXPECT_EQ(ascii(s, buf, &count, 4), QOR_ERR_NOA);
  unReference(s);
  std::string longText(300, 'x');
  // 300 characters do not fit the 260-unit buffer. The maker still succeeds, so only the text read
  // back shows the loss.
  ASSERT_EQ(makeUTF8(&s, longText.c_str()), 0u);
  EXPECT_EQ(unicode(s, wide, &count, 8), 0u);
  EXPECT_EQ(count, 1u);  // the one entry is the empty text
  unReference(s);
  // A Unicode text whose UTF-8 form needs more than 260 bytes is refused, not emptied.
  std::u16string wideLong(200, u'\u00E9');
  // 200 characters of two bytes each need 401 bytes with the terminator.
  s = UTF16(wideLong.c_str());
  char big[1024];
  std::memset(big, '#', sizeof big);
  EXPECT_EQ(utf8(s, big, &count, sizeof big), QOR_ERR_PARM);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(big[0], 0);
  unReference(s);
}
