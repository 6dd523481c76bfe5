// The text object: payloads, look-up by language, copies, derivation of ASCII,
// code-page round trips, localisation literals and collation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host_engine.h"
#include "platform/code_pages.h"
#include "platform/intl_settings.h"
#include "runtime/path_conversion.h"
#include "runtime/qor_ref.h"
#include "runtime/qor_string.h"
#include "runtime/string_reader.h"
#include "runtime/string_tables.h"
#include "../platform/sandbox.h"

namespace {

// The array size of 3 covers two letters and the terminator, so a literal of another length does
// not compile.
constexpr uint16_t L(const char (&s)[3]) { return QORLanguageCode(s[0], s[1]); }

// Makes UTF-16 text easy to compare and print. Units from 128 up become '?', and null gives an
// empty string.
std::string Narrow(const char16_t* s) {
  std::string out;
  for (; s != nullptr && *s; ++s) out += *s < 128 ? char(*s) : '?';
  return out;
}

using Held = QORRef<QORString>;

}  // namespace

TEST(StringPayload, LookupByLanguageCountryAndAlternates) {
  HostEngine e;
  StringPayloadHolder p(e.engine);
  // No entry carries the code nb or he. The look-ups below reach these texts through the
  // alternates no and iw.
  p->AddLocalized(e.engine, u"norsk", L("no"), L("NO"));
  p->AddLocalized(e.engine, u"british", L("en"), L("GB"));
  p->AddLocalized(e.engine, u"hebrew", L("iw"), L("IL"));
  p->AddLocalized(e.engine, nullptr, L("fr"), L("FR"));  // adds nothing
  EXPECT_EQ(p->count, 3u);
  EXPECT_EQ(p->capacity, 3u);  // grown one entry at a time
  EXPECT_EQ(Narrow(p->Find(L("nb"), L("NO"))), "norsk");
  // There is no entry for en and US, so the same language with another country is accepted.
  EXPECT_EQ(Narrow(p->Find(L("en"), L("US"))), "british");
  EXPECT_EQ(Narrow(p->Find(L("he"), L("IL"))), "hebrew");
  EXPECT_EQ(p->Find(L("fr"), L("FR")), nullptr);
  // The English entry is chosen, although the Norwegian one was added first.
  EXPECT_EQ(Narrow(p->Unicode()), "british");
  EXPECT_TRUE(p->HasLocalizedEntries());
  p->AddLocalized(e.engine, u"norsk bokmal", L("nb"), L("NO"));
  EXPECT_EQ(Narrow(p->Find(L("nb"), L("NO"))), "norsk bokmal");  // the exact pair first
  // No entry is for SE. The entry whose language is exactly no wins over the newer nb entry.
  EXPECT_EQ(Narrow(p->Find(L("no"), L("SE"))), "norsk");          // then the language

  StringPayloadHolder plain(e.engine);
  // Reserving ahead keeps the capacity at 4 when the first text is added, instead of growing entry
  // by entry.
  plain->Reserve(e.engine, 4);
  plain->AddUnicode(e.engine, u"x");
  EXPECT_EQ(plain->capacity, 4u);
  // A single plain text does not count as localized. A second entry makes it so, even when both
  // were added as plain Unicode.
  EXPECT_FALSE(plain->HasLocalizedEntries());
  plain->AddUnicode(e.engine, u"y");
  EXPECT_TRUE(plain->HasLocalizedEntries());
}

TEST(QORString, UnicodeAndLocalizedTexts) {
  // Declared before the strings, so it is destroyed after them. They live in its memory, and its
  // destructor expects none left.
  HostEngine e;
  StringPayloadHolder p(e.engine);
  p->AddLocalized(e.engine, u"Deutsch", L("de"), L("DE"));
  Held s(QORString::FromPayload(e.engine, p.Release()));
  // With no English entry, the plain Unicode text is whatever language there is.
  EXPECT_EQ(Narrow(s->Unicode()), "Deutsch");
  // The language is looked up at each call, so changing the option changes what the existing
  // string answers.
  e.engine->Options().lang = L("fr");
  EXPECT_FALSE(s->HasLocalized());
  char16_t buf[16];
  uint32_t count = 99;
  EXPECT_EQ(CodeOf([&] { s->CopyLocalized(buf, &count, 16); }), QOR_ERR_NOL);
  EXPECT_EQ(CodeOf([&] { s->CopyASCII(nullptr, &count, 16); }), QOR_ERR_NOA);
  e.engine->Options().lang = L("de");
  // de and AT have no exact entry, and the German text for DE stands in. Its seven letters and the
  // terminator make 8.
  e.engine->Options().ctry = L("AT");
  s->CopyLocalized(buf, &count, 16);
  EXPECT_EQ(Narrow(buf), "Deutsch");
  EXPECT_EQ(count, 8u);
  // A string may be made with no text at all. The error then appears on reading, not on creation.
  Held empty(QORString::Make(e.engine, nullptr, nullptr));
  EXPECT_EQ(CodeOf([&] { empty->CopyUnicode(buf, &count, 16); }), QOR_ERR_NOU);
}

TEST(QORString, CopiesCountAndCut) {
  HostEngine e;
  Held abc(QORString::Make(e.engine, "abc", nullptr));
  Held none(QORString::Make(e.engine, "", nullptr));
  // A cut text reports the capacity plus one, not the full size: "abc" with room for 2 gives "a"
  // and a count of 3. Without a buffer, capacity 0 works like 1, so "abc" gives 2 and the empty
  // text succeeds with 1. To learn the full size, pass a null buffer and a large capacity, as in
  // the row with 100.
  struct Case {
    const QORString* s;
    bool withBuffer;
    uint32_t capacity;
    uint32_t code, count;
    const char* text;
  } cases[] = {
      {abc.Get(), true, 4, 0, 4, "abc"},          {abc.Get(), true, 2, QOR_ERR_STRO, 3, "a"},
      {abc.Get(), false, 0, QOR_ERR_STRO, 2, ""}, {abc.Get(), false, 100, 0, 4, ""},
      {none.Get(), true, 1, 0, 1, ""},            {abc.Get(), true, 1, QOR_ERR_STRO, 2, ""},
      {none.Get(), false, 0, 0, 1, ""},
  };
  for (const Case& c : cases) {
    char buf[8];
    std::memset(buf, '#', sizeof buf);
    uint32_t count = 0;
    // The copy throws when the text is cut, so the code comes from the exception. Count and buffer
    // must be filled in before the throw.
    EXPECT_EQ(CodeOf([&] { c.s->CopyASCII(c.withBuffer ? buf : nullptr, &count, c.capacity); }), c.code)
        << c.capacity;
    EXPECT_EQ(count, c.count) << c.capacity;
    if (c.withBuffer) {
      EXPECT_STREQ(buf, c.text) << c.capacity;
    }
  }
  Held u(QORString::Make(e.engine, nullptr, u"Gr\u00FCn"));
  char16_t wide[5];
  uint32_t count = 0;
  u->CopyUnicode(wide, &count, 5);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(wide[2], u'\u00FC');
  EXPECT_EQ(CodeOf([&] { u->CopyUnicode(wide, &count, 4); }), QOR_ERR_STRO);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(Narrow(wide), "Gr?");
}

TEST(QORString, DerivedASCIIByTransliteration) {
  HostEngine e;
  // Characters with a known replacement are spelled out. Others become their hex value in brackets
  // with at least two digits: U+00BD gives [BD], a tab [09] and U+2192 [2192]. Control characters
  // are treated the same way, so the result is printable.
  struct Case {
    const char16_t* text;
    const char* ascii;
  } cases[] = {
      {u"Caf\u00E9 \u2211 \u00BD", "Cafe S [BD]"},
      {u"\u2192", "[2192]"},
      {u"\u201CQ\u201D \u2026 \u00C6\uFB01 \u2122", "\"Q\" ... AEfi TM"},
      {u"tab\there\u007F", "tab[09]here[7F]"},
      {u"", ""},
  };
  for (const Case& c : cases) {
    Held s(MakeStringFromUnicode(e.engine, c.text, nullptr));
    EXPECT_STREQ(s->ASCII(), c.ascii);
  }
  // A given ASCII text is kept only when it is non-empty printable ASCII.
  Held kept(MakeStringFromUnicode(e.engine, u"Caf\u00E9", "Cafe!"));
  EXPECT_STREQ(kept->ASCII(), "Cafe!");
  // 0xE9 is not ASCII, so the supplied text is dropped and a new one is derived from the Unicode
  // text.
  Held replaced(MakeStringFromUnicode(e.engine, u"Caf\u00E9", "Caf\xE9"));
  EXPECT_STREQ(replaced->ASCII(), "Cafe");
  // Make derives nothing.
  Held made(QORString::Make(e.engine, nullptr, u"Caf\u00E9"));
  EXPECT_FALSE(made->HasASCII());
  EXPECT_EQ(TransliterationCount(), 97u);
  EXPECT_EQ(TransliterationFor(0x2013), std::string("-"));
  // A null result means there is no replacement, which is the case that leads to the bracketed
  // form.
  EXPECT_EQ(TransliterationFor(0x00D0), nullptr);
}

TEST(QORString, EightBitRoundTrips) {
  HostEngine e;
  // Each table is indexed by the byte and gives its UTF-16 unit.
  const uint16_t* mac = StringTableFor(FourCC("APPL"));
  const uint16_t* win = StringTableFor(FourCC("MSFT"));
  EXPECT_EQ(mac[0xDB], 0x00A4);
  EXPECT_EQ(mac[0xBD], 0x2126);
  EXPECT_EQ(mac[0x11], 0x2318);
  EXPECT_EQ(mac[0x8E], 0x00E9);
  EXPECT_EQ(win[0x80], 0x0080);
  EXPECT_EQ(win[0x8E], 0x008E);
  EXPECT_EQ(win[0x9E], 0x009E);
  EXPECT_EQ(win[0x8A], 0x0160);
  // An unknown tag gets the very same table as APPL, by pointer, not an error.
  EXPECT_EQ(StringTableFor(FourCC("xxxx")), mac);
  std::string all;
  // Byte 0 is left out because it would end the text.
  for (int i = 1; i < 256; ++i) all += char(i);
  for (uint32_t encoding : {FourCC("APPL"), FourCC("MSFT")}) {
    Held s(MakeStringFromEncoding(e.engine, all.c_str(), encoding));
    const uint16_t* table = StringTableFor(encoding);
    const char16_t* u = s->Unicode();
    for (int i = 1; i < 256; ++i) ASSERT_EQ(u[i - 1], table[i]) << i;
    // Back to the bytes: every unit is the table's mapping of the byte at its place.
    Held bytes(QORString::Make(e.engine, all.c_str(), nullptr));
    EXPECT_TRUE(s->EqualsASCIIText(bytes.Get()));
  }
  Held mixed(QORString::Make(e.engine, nullptr, u"\u00E9\u00E9"));  // Mac Roman 0x8E, Windows 0xE9
  Held bytes(QORString::Make(e.engine, "\x8E\xE9", nullptr));
  // Each position may match through either table. The first unit matches 0x8E by the Mac table and
  // the second 0xE9 by the Windows table, so neither table alone would accept the pair.
  EXPECT_TRUE(mixed->EqualsASCIIText(bytes.Get()));
  Held shorter(QORString::Make(e.engine, "\x8E", nullptr));
  EXPECT_FALSE(mixed->EqualsASCIIText(shorter.Get()));
  // The comparison goes one way: the left string supplies the Unicode text and the argument the
  // bytes. Swapped, both are missing.
  EXPECT_FALSE(bytes->EqualsASCIIText(mixed.Get()));

  // UTF-8 and UTF-16 through the ANSI path: a Windows text in the system code page.
  Held utf8(MakeStringFromANSI(e.engine, "Gr\xC3\xBCn", FourCC("MSFT")));
  EXPECT_EQ(std::u16string(utf8->Unicode()), u"Gr\u00FCn");
  EXPECT_STREQ(utf8->ASCII(), "Grun");
  Held invalid(MakeStringFromANSI(e.engine, "Gr\xFCn", FourCC("MSFT")));  // not UTF-8: the table
  EXPECT_EQ(std::u16string(invalid->Unicode()), u"Gr\u00FCn");
  // Under code page 1252 the same two bytes are read separately, as U+00C3 and U+00BC, instead of
  // as one UTF-8 character.
  platform::SetSystemANSICodePageForTesting(platform::kCodePageWindows1252);
  Held w(MakeStringFromANSI(e.engine, "Gr\xC3\xBCn", FourCC("MSFT")));
  EXPECT_EQ(std::u16string(w->Unicode()), u"Gr\u00C3\u00BCn");
  // The override is global, so it is withdrawn before the remaining cases and tests.
  platform::SetSystemANSICodePageForTesting(0);
  Held macText(MakeStringFromANSI(e.engine, "\x8E", FourCC("APPL")));
  EXPECT_EQ(std::u16string(macText->Unicode()), u"\u00E9");

  Held roman(MakeStringFromMacScript(e.engine, "\x8Etude", 0, "etude"));
  EXPECT_EQ(std::u16string(roman->Unicode()), u"\u00E9tude");
  EXPECT_STREQ(roman->ASCII(), "etude");
  // Script 0 is converted through Mac Roman. Scripts 1 and 2 are refused, not guessed at.
  EXPECT_EQ(CodeOf([&] { MakeStringFromMacScript(e.engine, "x", 1, nullptr); }), QOR_ERR_GEN);
  EXPECT_EQ(CodeOf([&] { MakeStringFromMacScript(e.engine, "x", 2, nullptr); }), QOR_ERR_GEN);
}

TEST(QORString, LocalisationLiterals) {
  platform::SetIntlDecimalSeparatorForTesting(",");
  {
    HostEngine e;
    Held s(MakeLocalizedString(e.engine, "$$$/QOR/Test=1^.5 ^^"));
    // The key up to the first '=' is dropped. Then ^. becomes the system's decimal separator, here
    // a comma, and ^^ a single caret.
    EXPECT_EQ(std::u16string(s->Unicode()), u"1,5 ^");
    // A caret must be followed by a character it can escape. An unknown one and a caret at the
    // very end are both errors.
    EXPECT_EQ(CodeOf([&] { MakeLocalizedString(e.engine, "$$$/QOR/Bad=^x"); }), QOR_ERR_GEN);
    EXPECT_EQ(CodeOf([&] { MakeLocalizedString(e.engine, "$$$/QOR/Bad=a^"); }), QOR_ERR_GEN);
    std::string literal = "$$$/QOR/Long=" + std::string(256, 'x');
    Held cut(MakeLocalizedString(e.engine, literal.c_str()));
    // The text is cut to 255 units without an error, which would leave one place for a terminator
    // in a 256-unit buffer.
    EXPECT_EQ(std::u16string(cut->Unicode()).size(), 255u);
    Held mac(MakeLocalizedString(e.engine, "$$$/QOR/Mac=\xDB=x"));  // Mac Roman, first '=' only
    EXPECT_EQ(std::u16string(mac->Unicode()), u"\u00A4=x");
  }
  platform::SetIntlDecimalSeparatorForTesting(nullptr);

  HostEngine hosted([](TestHost& h) { h.withLocalize = true; });
  Held answer(QORString::Make(hosted.engine, "Direkt", nullptr));
  hosted.host.localizeString = reinterpret_cast<QORStringRef>(answer.Get());
  // `answer` and `got` each release one reference. Without this extra one the string would be
  // released once too often.
  answer->Reference();  // the host hands over one reference
  Held got(MakeLocalizedString(hosted.engine, "$$$/QOR/DirectCMM=Direct CMM"));
  EXPECT_EQ(got.Get(), answer.Get());
  ASSERT_EQ(hosted.host.localizeLog.size(), 1u);
  // The host sees the whole literal with its key, so it can look up a translation by it.
  EXPECT_EQ(hosted.host.localizeLog[0], "$$$/QOR/DirectCMM=Direct CMM");
  hosted.host.localizeString = nullptr;  // no string: the default text
  Held fallback(MakeLocalizedString(hosted.engine, "$$$/QOR/DirectCMM=Direct CMM"));
  EXPECT_EQ(std::u16string(fallback->Unicode()), u"Direct CMM");
  // A host error is passed on. The default text is used when the call succeeds without giving a
  // string, not when it fails.
  hosted.host.localizeResult = int32_t(QOR_ERR_SCRF);
  EXPECT_EQ(CodeOf([&] { MakeLocalizedString(hosted.engine, "a=b"); }), QOR_ERR_SCRF);
}

TEST(QORString, EqualityOrderAndCollation) {
  HostEngine e;
  // U also derives an ASCII text, while A stores the bytes alone. Both return a raw pointer with a
  // reference for Held to take over.
  auto U = [&](const char16_t* t) { return MakeStringFromUnicode(e.engine, t, nullptr); };
  auto A = [&](const char* t) { return QORString::Make(e.engine, t, nullptr); };
  Held apple(U(u"apple")), banana(U(u"Banana")), echo(U(u"Echo")), eclair(U(u"\u00C9clair")), edge(U(u"Edge"));
  Held abc(U(u"abc")), ABC(U(u"ABC")), abcAscii(A("abc")), eAscii(A("\xE9")), eWide(U(u"\u00E9"));
  EXPECT_EQ(apple->Collate(banana.Get()), -1);
  EXPECT_EQ(banana->Collate(apple.Get()), 1);
  // The accent does not move the word out of place: c-h, c-l and c-d are not compared by code
  // unit, where U+00C9 would come after every plain E. Letters decide first, giving Echo, Éclair,
  // Edge.
  EXPECT_EQ(echo->Collate(eclair.Get()), -1);
  EXPECT_EQ(eclair->Collate(edge.Get()), -1);
  // When only the case differs, capitals come first.
  EXPECT_EQ(abc->Collate(ABC.Get()), 1);
  EXPECT_EQ(ABC->Collate(abc.Get()), -1);
  EXPECT_EQ(abc->Collate(abcAscii.Get()), 0);
  EXPECT_EQ(abc->Collate(abc.Get()), 0);

  EXPECT_TRUE(abc->Equals(abcAscii.Get()));
  EXPECT_FALSE(abc->Equals(ABC.Get()));
  // Unicode against ASCII: units of 128 and more never match, and Unicode sorts after.
  EXPECT_FALSE(eWide->Equals(eAscii.Get()));
  // Both hold the number 0xE9, but the byte's meaning depends on its code page. It is therefore
  // never taken as the same character, and the Unicode side sorts last.
  EXPECT_EQ(eWide->Compare(eAscii.Get()), 1);
  EXPECT_EQ(eAscii->Compare(eWide.Get()), -1);
  EXPECT_EQ(abc->Compare(ABC.Get()), 1);
  // A text that is the beginning of another sorts before it.
  EXPECT_EQ(Held(U(u"ab"))->Compare(abc.Get()), -1);
  EXPECT_EQ(abc->Compare(abcAscii.Get()), 0);
  EXPECT_TRUE(abcAscii->SameASCII(abc.Get()));  // both derived or given "abc"
  // Made from Unicode alone, the left string has no ASCII text to compare.
  EXPECT_FALSE(Held(QORString::Make(e.engine, nullptr, u"abc"))->SameASCII(abcAscii.Get()));

  HostEngine hosted([](TestHost& h) { h.withCollate = true; });
  hosted.host.collateOrder = [](QORStringRef, QORStringRef) { return 42; };
  Held x(QORString::Make(hosted.engine, "x", nullptr)), y(QORString::Make(hosted.engine, "y", nullptr));
  // The host's order is returned as it is, not reduced to -1, 0 or 1. Callers should test the sign
  // alone.
  EXPECT_EQ(x->Collate(y.Get()), 42);
  hosted.host.collateResult = int32_t(FourCC("coll"));
  EXPECT_EQ(CodeOf([&] { x->Collate(y.Get()); }), FourCC("coll"));
}

TEST(QORString, RefusedMemoryFreesEverything) {
  HostEngine e;
  // Fail each allocation in turn while building a localized payload and deriving ASCII.
  uint64_t n = 1;
  // Each round refuses the next allocation, until n lies beyond the last one the build makes and
  // the build succeeds.
  for (; n < 40; ++n) {
    uint64_t before = e.host.allocator.liveBlocks;
    e.host.FailAllocation(n);
    // The holder and the string are destroyed inside the lambda, also when it throws, so the block
    // count below sees the state after clean-up.
    uint32_t code = CodeOf([&] {
      StringPayloadHolder p(e.engine);
      p->AddLocalized(e.engine, u"eins", L("de"), L("DE"));
      p->AddLocalized(e.engine, u"one", L("en"), L("US"));
      p->AddLocalized(e.engine, std::u16string(300, u'\u00E9').c_str(), L("fr"), L("FR"));
      p->MakeASCII(e.engine);
      // After Release the holder no longer frees the payload. If making the string is refused,
      // FromPayload has to free it.
      Held s(QORString::FromPayload(e.engine, p.Release()));
      // The ASCII text comes from the English entry, although the German one was added first.
      EXPECT_EQ(std::string(s->ASCII()), "one");
    });
    e.host.FailAllocation(0);
    EXPECT_EQ(e.host.allocator.liveBlocks, before) << n;
    if (code == 0) break;
    EXPECT_EQ(code, QOR_ERR_MEMF) << n;
  }
  // The loop ends one past the last refused allocation, so 9 or more means that at least eight
  // were refused in turn.
  EXPECT_GT(n, 8u);  // every allocation of the build was refused once
  // Shows that the loop ended by a successful build and not by running out of rounds.
  EXPECT_LT(n, 40u);
}

TEST(PathStrings, BetweenPathsAndStrings) {
  HostEngine e;
  Sandbox box;
  Held folder(PathToQORString(Sandbox::ToWide(box.Root()), e.engine, 1));
  // The existing folder gains a closing slash. The .icc path below is converted with the same last
  // argument and gets none.
  EXPECT_EQ(std::string(folder->ASCII()), box.Root() + "/");
  EXPECT_EQ(WidePathFromQORString(folder.Get()), Sandbox::ToWide(box.Root() + "/"));
  Held file(PathToQORString(u"/a/gr\u00FCn.icc", e.engine, 1));
  // For paths the ASCII slot carries UTF-8 bytes, not a transliteration, since a respelled name
  // would point to another file.
  EXPECT_STREQ(file->ASCII(), "/a/gr\xC3\xBCn.icc");
  // A path whose UTF-8 form does not fit 260 bytes keeps its Unicode text and gets no ASCII.
  std::u16string longPath = u"/" + std::u16string(300, u'p');
  Held lp(PathToQORString(longPath, e.engine, 0));
  EXPECT_FALSE(lp->HasASCII());
  EXPECT_EQ(WidePathFromQORString(lp.Get()), longPath);
  Held asciiOnly(QORString::Make(e.engine, "/b/gr\xC3\xBCn", nullptr));
  // Without a Unicode text the path is decoded from those bytes as UTF-8.
  EXPECT_EQ(WidePathFromQORString(asciiOnly.Get()), u"/b/gr\u00FCn");
  EXPECT_EQ(WidePathFromQORString(nullptr), u"");
}
