/*
 * Converts NUL-terminated paths between code pages and UTF-16 through stack buffers of fixed size,
 * and throws when the platform conversion gives no result.
 */
#include "runtime/path_conversion.h"

#include <cstring>

#include "platform/code_pages.h"
#include "runtime/file_paths.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_file.h"

namespace {

std::u16string ToWide(uint32_t codePage, const char* text) {
  if (text == nullptr) return std::u16string();
  char16_t buffer[kPathBufferUnits];
  int32_t n = platform::MultiByteToWide(codePage, 0, text, -1, buffer, kPathBufferUnits);
  if (n <= 0) ThrowQORError(QOR_ERR_PARM);
  // The source length of -1 makes n include the terminator, which is dropped here: "abc" gives n =
  // 4 and a string of 3 units.
  return std::u16string(buffer, size_t(n - 1));
}

}  // namespace

std::u16string WidePathFromANSI(const char* text) { return ToWide(platform::SystemANSICodePage(), text); }

std::u16string WidePathFromUTF8(const char* text) { return ToWide(platform::kCodePageUTF8, text); }

std::u16string UTF8ToWide(const char* text) { return ToWide(platform::kCodePageUTF8, text); }

std::string WideToUTF8(const std::u16string& text) {
  char buffer[kPathBufferUnits];
  // Cuts at the first NUL; without one, find returns npos and substr keeps the whole text.
  std::u16string terminated = text.substr(0, text.find(u'\0'));
  int32_t n = platform::WideToMultiByte(platform::kCodePageUTF8, terminated.c_str(), -1, buffer, kPathBufferUnits);
  if (n <= 0) ThrowQORError(QOR_ERR_PARM);
  return std::string(buffer, size_t(n - 1));
}

bool PathToUTF8Buffer(const std::u16string& path, char* buffer, uint8_t folderSlash) {
  if (buffer == nullptr) return false;
  // Cleared before anything can fail, so a false return leaves an empty string behind.
  std::memset(buffer, 0, kPathBufferUnits);
  try {
    std::u16string p = path;
    if (folderSlash && IsFolder(p)) AppendPathComponent(p, u"/");
    std::string utf8 = WideToUTF8(p);
    // At most 259 bytes plus the terminator, because WideToUTF8 converts through a buffer of the
    // same size.
    std::memcpy(buffer, utf8.c_str(), utf8.size() + 1);
    return true;
  } catch (const QORException&) {
    return false;
  }
}
