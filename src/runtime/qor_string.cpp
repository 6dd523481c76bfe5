/*
 * Text enters through the makers, which widen 8-bit input to UTF-16 by a table or a system code
 * page in a temporary buffer, then build a StringPayload of engine-memory copies. A holder guards
 * that payload until FromPayload takes it over, and the finished QORString frees it in its
 * destructor. Comparisons first pick one text per string and then walk both unit by unit. Failures
 * are raised as engine error codes, so each step that allocates must leave its memory with an
 * owner or free it.
 */
#include "runtime/qor_string.h"

#include <cstring>
#include <new>

#include "platform/code_pages.h"
#include "qor/fourcc.h"
#include "runtime/memory_kernels.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_work_buffers.h"
#include "runtime/string_reader.h"
#include "runtime/string_tables.h"

namespace {

constexpr uint16_t kEnglish = QORLanguageCode('e', 'n');
constexpr uint16_t kUnitedStates = QORLanguageCode('U', 'S');

template <class Char>
uint64_t Length(const Char* text) noexcept {
  uint64_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// A copy of a NUL-terminated text in engine memory.
template <class Char>
Char* CopyText(QORGlobals* engine, const Char* text) {
  uint64_t units = Length(text) + 1;
  // The terminator is counted, and the byte size must fit 32 bits: for UTF-16 that allows
  // 2147483647 units.
  if (units > UINT32_MAX / sizeof(Char)) ThrowQORError(QOR_ERR_PARM);
  uint64_t bytes = units * sizeof(Char);
  Char* copy = static_cast<Char*>(engine->Allocate(bytes));
  if (CheckedCopy(text, copy, bytes, bytes) != 0) {
    // Nothing owns the copy yet, so it is freed before the error leaves.
    engine->Free(copy);
    ThrowQORError(QOR_ERR_PARM);
  }
  return copy;
}

// The second code lets Find match a 'no' text when 'nb' is asked for, and the reverse. Other codes
// map to themselves, so for them the alternate pass finds nothing the language pass missed.
uint16_t AlternateOf(uint16_t language) noexcept {
  switch (language) {
    case QORLanguageCode('n', 'o'):
      return QORLanguageCode('n', 'b');
    case QORLanguageCode('n', 'b'):
      return QORLanguageCode('n', 'o');
    case QORLanguageCode('h', 'e'):
      return QORLanguageCode('i', 'w');
    case QORLanguageCode('i', 'w'):
      return QORLanguageCode('h', 'e');
    default:
      return language;
  }
}

bool PrintableASCII(const char* text) noexcept {
  // Empty text is refused as well as null, which makes MakeStringFromUnicode derive an ASCII text
  // instead of keeping an empty one.
  if (text == nullptr || *text == 0) return false;
  for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p != 0; ++p)
    if (*p < 32 || *p > 126) return false;
  return true;
}

// Copy into a caller buffer: at most capacity - 1 characters and a terminator.
template <class Char>
void CopyOut(const Char* text, Char* buffer, uint32_t* count, uint32_t capacity) {
  uint64_t n = 0;
  bool cut = false;
  while (text[n] != 0) {
    // One place is kept for the terminator. With capacity 4, "abc" fits and gives count 4, while
    // "Hello" stops at n = 3, stores "Hel" and gives count 5. A null buffer skips the storing but
    // not this limit.
    if (n + 1 >= capacity) {
      cut = true;
      break;
    }
    if (buffer != nullptr) buffer[n] = text[n];
    ++n;
  }
  if (buffer != nullptr && capacity >= 1) buffer[n] = 0;
  uint64_t examined = cut ? n + 1 : n;
  if (count != nullptr) *count = uint32_t(examined + 1);
  // Raised last, so the caller already has the shortened, terminated text and the count when the
  // error arrives.
  if (cut) ThrowQORError(QOR_ERR_STRO);
}

// The text a string reads as for equality and ordering: Unicode when it has
// entries, else ASCII, else empty.
struct Reading {
  // One of the two pointers must be set before At is called, since At reads bytes whenever wide is
  // null.
  const char16_t* wide = nullptr;
  const uint8_t* bytes = nullptr;

  bool IsUnicode() const noexcept { return wide != nullptr; }
  uint16_t At(uint64_t i) const noexcept { return wide != nullptr ? wide[i] : bytes[i]; }
};

Reading ReadingOf(const StringPayload& p) noexcept {
  Reading r;
  // An entry wins over the ASCII text even when its own text is empty. The "" fallback gives At a
  // terminator to read at index 0.
  if (p.count > 0 && p.Unicode() != nullptr)
    r.wide = p.Unicode();
  else
    r.bytes = reinterpret_cast<const uint8_t*>(p.ascii != nullptr ? p.ascii : "");
  return r;
}

// Raw-unit order: the first difference decides, a text ending first sorts first;
// a Unicode side sorts after an ASCII side where both units are 128 or more.
int32_t CompareReadings(const Reading& a, const Reading& b) noexcept {
  bool mixed = a.IsUnicode() != b.IsUnicode();
  for (uint64_t i = 0;; ++i) {
    uint16_t x = a.At(i), y = b.At(i);
    // Tested before equality, so 0xE9 on both sides of a mixed pair still counts as different: an
    // 8-bit unit of 128 or more is not taken as the Unicode character of the same number.
    if (mixed && x >= 128 && y >= 128) return a.IsUnicode() ? 1 : -1;
    if (x != y) return x < y ? -1 : 1;
    // Both texts ended together. Had one ended earlier, its 0 would have lost the test above: "ab"
    // against "abc" compares 0 with 'c' and gives -1.
    if (x == 0) return 0;
  }
}

// A null text adds no entry, so the result may hold an ASCII text alone. If any step throws, the
// holder frees what was built so far; after Release that duty is FromPayload's.
QORString* FromOneEntry(QORGlobals* engine, const char16_t* text, const char* ascii, bool derive) {
  StringPayloadHolder holder(engine);
  holder->AddUnicode(engine, text);
  if (ascii != nullptr)
    holder->SetASCII(engine, ascii);
  else if (derive)
    holder->MakeASCII(engine);
  return QORString::FromPayload(engine, holder.Release());
}

// Bytes through an 8-bit table into a UTF-16 text in a temporary buffer.
QORString* FromTable(QORGlobals* engine, const char* text, const uint16_t* table, const char* ascii) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text != nullptr ? text : "");
  uint64_t n = Length(bytes);
  if (n + 1 > UINT32_MAX / 2) ThrowQORError(QOR_ERR_PARM);
  QORTempBuffer buffer(engine, (n + 1) * 2);
  char16_t* wide = reinterpret_cast<char16_t*>(buffer.Data());
  // Each byte becomes exactly one unit, so n + 1 units hold the text and its terminator.
  for (uint64_t i = 0; i < n; ++i) wide[i] = char16_t(table[bytes[i]]);
  wide[n] = 0;
  return MakeStringFromUnicode(engine, wide, ascii);
}

// Through a system code page, invalid characters rejected; null when it fails.
QORString* FromCodePage(QORGlobals* engine, const char* text, uint32_t codePage, const char* ascii) {
  // The length -1 makes the call count the terminator too, so need covers it and the converted
  // text ends in NUL. This first call only measures.
  int32_t need = platform::MultiByteToWide(codePage, platform::kConvertRejectInvalid, text, -1, nullptr, 0);
  if (need <= 0) return nullptr;
  QORTempBuffer buffer(engine, uint64_t(need) * 2);
  char16_t* wide = reinterpret_cast<char16_t*>(buffer.Data());
  if (platform::MultiByteToWide(codePage, platform::kConvertRejectInvalid, text, -1, wide, need) != need)
    return nullptr;
  return MakeStringFromUnicode(engine, wide, ascii);
}

}  // namespace

// ---- payload ----

void StringPayload::SetASCII(QORGlobals* engine, const char* text) {
  if (text == nullptr) return;
  // Copied before the old text is freed, so a failed allocation leaves the payload unchanged and
  // text may even point into the old ASCII text.
  char* copy = CopyText(engine, text);
  if (ascii != nullptr) engine->Free(ascii);
  ascii = copy;
}

void StringPayload::Reserve(QORGlobals* engine, uint32_t wanted) {
  if (wanted <= capacity) return;
  uint64_t bytes = uint64_t(wanted) * sizeof(StringEntry);
  if (bytes > UINT32_MAX) ThrowQORError(QOR_ERR_MEMF);
  StringEntry* grown = static_cast<StringEntry*>(engine->Allocate(bytes));
  // Entries move bitwise, so their text pointers change arrays without being copied or freed. The
  // old array goes only after the new one is filled, and a failed allocation leaves the payload
  // intact.
  if (count > 0) std::memcpy(grown, entries, uint64_t(count) * sizeof(StringEntry));
  if (entries != nullptr) engine->Free(entries);
  entries = grown;
  capacity = wanted;
}

void StringPayload::AddLocalized(QORGlobals* engine, const char16_t* text, uint16_t language, uint16_t country) {
  if (text == nullptr) return;
  // Without this test count + 1 would wrap to 0 and Reserve would grow nothing.
  if (count == UINT32_MAX) ThrowQORError(QOR_ERR_MEMF);
  char16_t* copy = CopyText(engine, text);
  // The copy belongs to no entry until the store below, so a failure to grow must free it here.
  try {
    if (count == capacity) Reserve(engine, count + 1);
  } catch (...) {
    engine->Free(copy);
    throw;
  }
  entries[count] = StringEntry{language, AlternateOf(language), country, copy};
  ++count;
}

void StringPayload::MakeASCII(QORGlobals* engine) {
  const char16_t* text = Unicode();
  uint64_t n = 0;
  {
    // Two passes: this reader counts the output, and a second one with the same arguments produces
    // it, because escapes can make the ASCII text longer than the source.
    TransliteratingReader counter(text, true);
    while (counter.Next() != 0) ++n;
  }
  if (n + 1 > UINT32_MAX) ThrowQORError(QOR_ERR_PARM);
  QORTempBuffer buffer(engine, n + 1);
  char* out = reinterpret_cast<char*>(buffer.Data());
  TransliteratingReader reader(text, true);
  for (uint64_t i = 0; i < n; ++i) out[i] = char(reader.Next());
  out[n] = 0;
  char* copy = CopyText(engine, static_cast<const char*>(out));
  if (ascii != nullptr) engine->Free(ascii);
  ascii = copy;
}

// Copying a payload copies its pointers, so only one of the copies may be freed. The fields are
// reset at the end, which makes a second call on the same payload do nothing.
void StringPayload::Free(QORGlobals* engine) noexcept {
  if (ascii != nullptr) engine->Free(ascii);
  for (uint32_t i = 0; i < count; ++i) engine->Free(entries[i].text);
  if (entries != nullptr) engine->Free(entries);
  ascii = nullptr;
  entries = nullptr;
  count = capacity = 0;
}

const char16_t* StringPayload::Find(uint16_t language, uint16_t country) const noexcept {
  // Separate passes keep a weaker match early in the list from beating a better one later on. With
  // entries 'en'/'GB' and 'en'/'US', asking for 'en'/'US' gives the second, and asking for
  // 'en'/'CA' gives the first.
  for (uint32_t i = 0; i < count; ++i)
    if (entries[i].language == language && entries[i].country == country) return entries[i].text;
  for (uint32_t i = 0; i < count; ++i)
    if (entries[i].language == language) return entries[i].text;
  for (uint32_t i = 0; i < count; ++i)
    if (entries[i].alternateLanguage == language) return entries[i].text;
  return nullptr;
}

const char16_t* StringPayload::Unicode() const noexcept {
  if (count == 0) return nullptr;
  // Find falls back by language, so an 'en'/'GB' text is also preferred to a first entry in
  // French.
  const char16_t* found = Find(kEnglish, kUnitedStates);
  return found != nullptr ? found : entries[0].text;
}

bool StringPayload::HasLocalizedEntries() const noexcept {
  // A single entry with language and country 0 is what AddUnicode makes, and it does not count as
  // localized.
  return count > 1 || (count == 1 && (entries[0].language != 0 || entries[0].country != 0));
}

// ---- the string object ----

QORString::QORString(QORGlobals* engine, const StringPayload& payload) noexcept
    : QORPooled(engine, nullptr), payload_(payload) {}

QORString::~QORString() { payload_.Free(Owner()); }

QORString* QORString::FromPayload(QORGlobals* engine, StringPayload payload) {
  try {
    return new (engine) QORString(engine, payload);
  } catch (...) {
    // The payload arrived by value and the caller has given it up, so it is freed here when no
    // object exists to do so.
    payload.Free(engine);
    throw;
  }
}

QORString* QORString::Make(QORGlobals* engine, const char* ascii, const char16_t* unicode) {
  return FromOneEntry(engine, unicode, ascii, false);
}

const char16_t* QORString::Localized() const noexcept {
  const QOROptions& options = Owner()->Options();
  // The result points into the payload and lasts no longer than the string.
  return payload_.Find(options.lang, options.ctry);
}

void QORString::CopyASCII(char* buffer, uint32_t* count, uint32_t capacity) const {
  if (ASCII() == nullptr) ThrowQORError(QOR_ERR_NOA);
  CopyOut(ASCII(), buffer, count, capacity);
}

void QORString::CopyUnicode(char16_t* buffer, uint32_t* count, uint32_t capacity) const {
  if (Unicode() == nullptr) ThrowQORError(QOR_ERR_NOU);
  CopyOut(Unicode(), buffer, count, capacity);
}

void QORString::CopyLocalized(char16_t* buffer, uint32_t* count, uint32_t capacity) const {
  const char16_t* text = Localized();
  if (text == nullptr) ThrowQORError(QOR_ERR_NOL);
  CopyOut(text, buffer, count, capacity);
}

// True exactly when Compare gives 0, since both use the same readings and the same rule for mixed
// units of 128 or more.
bool QORString::Equals(const QORString* other) const noexcept {
  Reading a = ReadingOf(payload_), b = ReadingOf(other->payload_);
  bool mixed = a.IsUnicode() != b.IsUnicode();
  for (uint64_t i = 0;; ++i) {
    uint16_t x = a.At(i), y = b.At(i);
    if (x != y || (mixed && x >= 128 && y >= 128)) return false;
    if (x == 0) return true;
  }
}

bool QORString::SameASCII(const QORString* other) const noexcept {
  // A missing ASCII text on either side gives false, even for a string compared with itself.
  return ASCII() != nullptr && other->ASCII() != nullptr && std::strcmp(ASCII(), other->ASCII()) == 0;
}

// Not symmetric: this string's Unicode text is held against the other's ASCII text.
bool QORString::EqualsASCIIText(const QORString* other) const noexcept {
  const char16_t* wide = Unicode();
  const char* ascii = other->ASCII();
  if (wide == nullptr || ascii == nullptr) return false;
  const uint16_t* mac = MacRomanStringTable();
  const uint16_t* win = Windows1252StringTable();
  for (uint64_t i = 0;; ++i) {
    uint8_t b = uint8_t(ascii[i]);
    if (wide[i] == 0 || b == 0) return wide[i] == 0 && b == 0;
    // Either table may supply the match, chosen anew for each byte, so the 8-bit text need not
    // keep to one encoding.
    if (wide[i] != mac[b] && wide[i] != win[b]) return false;
  }
}

int32_t QORString::Compare(const QORString* other) const noexcept {
  return CompareReadings(ReadingOf(payload_), ReadingOf(other->payload_));
}

int32_t QORString::Collate(QORString* other) {
  if (QORCollateProc collate = Owner()->CollateCallback()) {
    int32_t order = 0;
    int32_t code = collate(reinterpret_cast<QORStringRef>(this), reinterpret_cast<QORStringRef>(other), &order);
    // A non-zero result from the host is raised as the error code, and order is then ignored.
    if (code != 0) ThrowQORError(uint32_t(code));
    return order;
  }
  // Localized, else Unicode, else ASCII through Mac Roman.
  auto reading = [](const QORString* s) {
    Reading r;
    r.wide = s->Localized();
    if (r.wide == nullptr) r.wide = s->Unicode();
    if (r.wide == nullptr) r.bytes = reinterpret_cast<const uint8_t*>(s->ASCII() != nullptr ? s->ASCII() : "");
    return r;
  };
  Reading a = reading(this), b = reading(other);
  auto reader = [](const Reading& r) {
    return r.wide != nullptr ? TransliteratingReader(r.wide, false)
                             : TransliteratingReader(reinterpret_cast<const char*>(r.bytes),
                                                     QOR_FOURCC('A', 'P', 'P', 'L'), false);
  };
  TransliteratingReader ra = reader(a), rb = reader(b);
  for (;;) {
    uint16_t x = ra.Next(), y = rb.Next();
    // Only a to z are folded, after transliteration: 'a' (97) becomes 65 and equals 'A'.
    if (x >= 'a' && x <= 'z') x = uint16_t(x - 32);
    if (y >= 'a' && y <= 'z') y = uint16_t(y - 32);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) break;
  }
  // Breaks ties between texts that differ only in case or in what transliteration hides: "Abc" and
  // "abc" tie above, then 65 against 97 gives -1.
  return CompareReadings(a, b);
}

// ---- makers ----

QORString* MakeStringFromUnicode(QORGlobals* engine, const char16_t* unicode, const char* ascii) {
  return FromOneEntry(engine, unicode, PrintableASCII(ascii) ? ascii : nullptr, true);
}

QORString* MakeStringFromEncoding(QORGlobals* engine, const char* text, uint32_t encoding) {
  return FromTable(engine, text, StringTableFor(encoding), nullptr);
}

QORString* MakeStringFromANSI(QORGlobals* engine, const char* text, uint32_t encoding) {
  // The tables suffice in these cases: there is nothing to convert, the text is plain ASCII, the
  // encoding is not 'MSFT', or the system code page is the one the 'MSFT' table covers.
  if (text == nullptr || *text == 0 || PrintableASCII(text) || encoding != QOR_FOURCC('M', 'S', 'F', 'T') ||
      platform::SystemANSICodePage() == platform::kCodePageWindows1252)
    return MakeStringFromEncoding(engine, text, encoding);
  try {
    // A null result falls through to the table conversion below, as does an exception that
    // RethrowIfResourceError does not throw again.
    if (QORString* made = FromCodePage(engine, text, platform::SystemANSICodePage(), nullptr)) return made;
  } catch (const QORException& e) {
    RethrowIfResourceError(e);
  }
  return MakeStringFromEncoding(engine, text, encoding);
}

QORString* MakeStringFromMacScript(QORGlobals* engine, const char* text, int16_t script, const char* ascii) {
  if (script == 0) return FromTable(engine, text, MacRomanStringTable(), ascii);
  if (script != 1) ThrowQORError(QOR_ERR_GEN);
  uint32_t codePage = platform::IsCodePageInstalled(10001) ? 10001 : 932;
  // 932 was picked without being tested, so the choice is checked again.
  if (!platform::IsCodePageInstalled(codePage)) ThrowQORError(QOR_ERR_GEN);
  QORString* made = FromCodePage(engine, text != nullptr ? text : "", codePage, ascii);
  // Unlike the ANSI maker, there is no table to fall back on, so bytes invalid in the code page
  // end in an error.
  if (made == nullptr) ThrowQORError(QOR_ERR_GEN);
  return made;
}

QORString* MakeLocalizedString(QORGlobals* engine, const char* literal) {
  if (literal == nullptr) literal = "";
  if (QORLocalizeProc localize = engine->LocalizeCallback()) {
    QORStringRef answer = nullptr;
    int32_t code = localize(&answer, literal, 1);
    if (code != 0) ThrowQORError(uint32_t(code));
    // A null answer with code 0 means the host has no text for this literal, and the default text
    // is used.
    if (answer != nullptr) return ValidateObjectAs<QORString>(answer, engine);
  }
  // Only the first '=' splits: "a=b=c" gives "b=c", and a literal without one is used whole.
  const char* text = std::strchr(literal, '=');
  text = text != nullptr ? text + 1 : literal;
  constexpr size_t kMost = 255;
  char out[kMost + 1];
  size_t n = 0;
  // The limit counts characters written, so an escape costs one. Text beyond 255 is dropped
  // without an error.
  for (const char* p = text; *p != 0 && n < kMost; ++p) {
    if (*p != '^') {
      out[n++] = *p;
      continue;
    }
    // Steps onto the character after '^'. With ',' as separator, "1^.5" gives "1,5". A '^' at the
    // very end lands on the terminator and raises, so the loop never steps past it.
    ++p;
    if (*p == '.')
      out[n++] = engine->DecimalSeparator();
    else if (*p == '^')
      out[n++] = '^';
    else
      ThrowQORError(QOR_ERR_GEN);
  }
  out[n] = 0;
  return MakeStringFromEncoding(engine, out, QOR_FOURCC('A', 'P', 'P', 'L'));
}
