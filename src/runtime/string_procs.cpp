/*
 * Makes string objects and reads their text back through two shared wrappers. Maker validates the
 * engine, takes its lock and runs the body that returns the new object. Reader validates the
 * object against the engine, locks, runs the copy, and clears the outputs on failures other than
 * 'strO'. The bodies report trouble by throwing, and the procedure frame around them turns that
 * into the returned code.
 */
#include "runtime/string_procs.h"

#include <cstring>
#include <string>

#include "platform/code_pages.h"
#include "runtime/memory_kernels.h"
#include "runtime/path_conversion.h"
#include "runtime/procedure_frame.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_string.h"

namespace {

// Makers: a null out is 'parm' untouched; any engine failure leaves it null.
template <class Body>
uint32_t Maker(QORGlobals* engine, QORStringRef* outString, Body&& make) {
  return OutProcedure(outString, [&] {
    // Has to come before the lock, which already works on the engine pointer.
    ValidateGlobals(engine);
    QOREngineLock hold(engine);
    return make();
  });
}

// Either pointer may be null, and with capacity 0 not even a terminator may be written.
template <class Char>
void ClearOutputs(Char* buffer, uint32_t* count, uint32_t capacity) {
  if (count != nullptr) *count = 0;
  if (buffer != nullptr && capacity != 0) buffer[0] = 0;
}

// Readers: 'strO' keeps the cut text and count; any other engine failure clears them.
template <class Char, class Body>
uint32_t Reader(QORGlobals* engine, void* string, Char* buffer, uint32_t* count, uint32_t capacity, Body&& read) {
  return Procedure(
      [&]() -> uint32_t {
        QORString* s = ValidateObjectAs<QORString>(string, engine);
        // Either output alone is accepted; with both null there is nothing to deliver.
        if (buffer == nullptr && count == nullptr) return QOR_ERR_PARM;
        QOREngineLock hold(engine);
        read(s);
        return 0;
      },
      [&](uint32_t code) {
        if (code != QOR_ERR_STRO) ClearOutputs(buffer, count, capacity);
      });
}

}  // namespace

uint32_t MakeString(QORGlobals* engine, QORStringRef* outString, const char* ascii, const char16_t* unicode) {
  return Maker(engine, outString, [&] {
    // One text is enough; Make then receives null for the other.
    if (ascii == nullptr && unicode == nullptr) ThrowQORError(QOR_ERR_PARM);
    return QORString::Make(engine, ascii, unicode);
  });
}

uint32_t MakeStringUTF16(QORGlobals* engine, QORStringRef* outString, const char16_t* text) {
  return Maker(engine, outString, [&] {
    if (text == nullptr) ThrowQORError(QOR_ERR_PARM);
    return QORString::Make(engine, nullptr, text);
  });
}

uint32_t MakeStringUTF8(QORGlobals* engine, QORStringRef* outString, const char* text) {
  return Maker(engine, outString, [&] {
    if (text == nullptr) ThrowQORError(QOR_ERR_PARM);
    char16_t wide[kPathBufferUnits];
    // The length -1 converts the terminator too, so 259 units of text fit. On failure this gives
    // Make a defined, empty text in place of unset stack contents.
    if (platform::MultiByteToWide(platform::kCodePageUTF8, 0, text, -1, wide, kPathBufferUnits) <= 0) wide[0] = 0;
    return QORString::Make(engine, nullptr, wide);
  });
}

uint32_t StringASCII(QORGlobals* engine, void* string, char* buffer, uint32_t* count, uint32_t capacity) {
  return Reader(engine, string, buffer, count, capacity,
                [&](QORString* s) { s->CopyASCII(buffer, count, capacity); });
}

uint32_t StringLocalized(QORGlobals* engine, void* string, char16_t* buffer, uint32_t* count, uint32_t capacity) {
  return Reader(engine, string, buffer, count, capacity,
                [&](QORString* s) { s->CopyLocalized(buffer, count, capacity); });
}

uint32_t StringUnicode(QORGlobals* engine, void* string, char16_t* buffer, uint32_t* count, uint32_t capacity) {
  return Reader(engine, string, buffer, count, capacity,
                [&](QORString* s) { s->CopyUnicode(buffer, count, capacity); });
}

uint32_t StringUTF8(QORGlobals* engine, void* string, char* buffer, uint32_t* count, uint32_t capacity) {
  return Reader(engine, string, buffer, count, capacity, [&](QORString* s) {
    const char16_t* unicode = s->Unicode();
    if (unicode == nullptr) ThrowQORError(QOR_ERR_NOU);
    // The UTF-16 copy must fit the capacity; the temporary never exceeds the text,
    // whatever capacity the host claims.
    uint64_t length = 0;
    while (unicode[length] != 0) ++length;
    // Room for the text and its terminator, or the capacity if that is smaller: a 5-unit text
    // takes 6 units under a capacity of 1000000 and 3 under a capacity of 3.
    std::u16string wide(length + 1 < capacity ? length + 1 : capacity, u'\0');
    uint32_t wideCount = 0;
    try {
      s->CopyUnicode(wide.data(), &wideCount, capacity);
    } catch (const QORException& e) {
      // On this path the count is in UTF-16 units, while on success it is in bytes. Reader leaves
      // it in place for 'strO'.
      if (e.Code() == QOR_ERR_STRO && count != nullptr) *count = wideCount;
      throw;
    }
    // A text whose UTF-8 form does not fit the 260-byte buffer is refused rather
    // than handed back empty.
    char utf8[kPathBufferUnits];
    int32_t n = platform::WideToMultiByte(platform::kCodePageUTF8, wide.c_str(), -1, utf8, kPathBufferUnits);
    if (n <= 0) ThrowQORError(QOR_ERR_PARM);
    // The capacity is tested a second time, now in bytes. U+00E9 with its terminator is 2 units
    // but 3 bytes, so a capacity of 2 holds the UTF-16 copy and still fails here with 'parm',
    // after which Reader clears the outputs.
    if (buffer != nullptr && CheckedCopy(utf8, buffer, capacity, uint64_t(n)) != 0) ThrowQORError(QOR_ERR_PARM);
    if (count != nullptr) *count = uint32_t(n);
  });
}
