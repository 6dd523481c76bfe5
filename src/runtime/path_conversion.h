#pragma once
// Path texts between the system ANSI code page, UTF-8 and UTF-16, through buffers
// of 260 units (the terminator included). A text that does not fit raises 'parm':
// continuing with an empty path could open or create the wrong file.

#include <cstdint>
#include <string>

class QORGlobals;
class QORString;

constexpr uint32_t kPathBufferUnits = 260;

// System ANSI code page to UTF-16; null gives the empty path.
std::u16string WidePathFromANSI(const char* text);
// UTF-8 to UTF-16 (invalid sequences become U+FFFD); null gives the empty path.
std::u16string WidePathFromUTF8(const char* text);
std::u16string UTF8ToWide(const char* text);
// UTF-16 to UTF-8 of at most 260 bytes, terminator included.
std::string WideToUTF8(const std::u16string& text);

// The string's Unicode text taken whole; else its ASCII text read as UTF-8; else,
// or for null, the empty path.
std::u16string WidePathFromQORString(const QORString* string);
// A new string (one reference): Unicode text = the path (with a trailing '/' for an
// existing folder when folderSlash is set), ASCII text = its UTF-8 form, left out
// when that form needs more than 260 bytes.
QORString* PathToQORString(const std::u16string& path, QORGlobals* engine, uint8_t folderSlash);
// The UTF-8 form into a 260-byte buffer (cleared first); false for a null buffer or
// a form that does not fit.
bool PathToUTF8Buffer(const std::u16string& path, char* buffer, uint8_t folderSlash);
