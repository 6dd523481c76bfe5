// Path conversions that involve the text object.
#include "runtime/file_paths.h"
#include "runtime/path_conversion.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_file.h"
#include "runtime/qor_string.h"

// A non-null Unicode pointer wins even when its text is empty; the ASCII text is then not looked
// at.
std::u16string WidePathFromQORString(const QORString* string) {
  if (string == nullptr) return std::u16string();
  if (const char16_t* unicode = string->Unicode()) return std::u16string(unicode);
  if (const char* ascii = string->ASCII()) return WidePathFromUTF8(ascii);
  return std::u16string();
}

QORString* PathToQORString(const std::u16string& path, QORGlobals* engine, uint8_t folderSlash) {
  // Cut first, so that the folder test and both texts of the new string see the same path.
  std::u16string p = path.substr(0, path.find(u'\0'));
  if (folderSlash && IsFolder(p)) AppendPathComponent(p, u"/");
  std::string utf8;
  bool fits = true;
  // UTF-8 can be too long where UTF-16 is not: 100 characters of three bytes each need 301 bytes
  // with the terminator.
  try {
    utf8 = WideToUTF8(p);
  } catch (const QORException&) {
    fits = false;  // no ASCII text rather than an empty path
  }
  return QORString::Make(engine, fits ? utf8.c_str() : nullptr, p.c_str());
}
