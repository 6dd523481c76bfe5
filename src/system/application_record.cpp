/*
 * Stores and restores one cache record field by field in a fixed order, so the reader and the
 * writer must change together. The name helpers keep names zero-filled to their full size, which
 * lets two names be compared as raw bytes, and the reader brings whatever name a file holds back
 * into that form.
 */
#include "system/application_record.h"

#include <cstring>

#include "platform/file_system.h"
#include "runtime/buffered_writer.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_file.h"

namespace {

constexpr uint64_t kFixedBytes = kApplicationNameSize + 12 + 2 + 2 + 8;

std::u16string ReadPath(QORFile& file, uint16_t length) {
  std::string utf8(length, '\0');
  file.ReadExact(utf8.data(), length);
  return platform::FromSystemPath(utf8.c_str());
}

void WritePath(QORBufferedWriter& out, const std::u16string& path) {
  const std::string utf8 = platform::ToSystemPath(path);
  // Checked before the length is narrowed: 65536 would be written as 0 and the path bytes would
  // then be read as the next fields.
  if (utf8.size() > UINT16_MAX) ThrowQORError(QOR_ERR_PARM);
  out.U16(uint16_t(utf8.size()));
  out.Put(utf8.data(), utf8.size());
}

}  // namespace

void ReadApplicationRecord(QORFile& file, uint64_t remaining, ApplicationRecord& record) {
  if (remaining < kFixedBytes) ThrowQORError(QOR_ERR_EOF);
  file.ReadExact(record.name, kApplicationNameSize);
  record.name[kApplicationNameSize - 1] = 0;
  const size_t length = std::strlen(record.name);
  std::memset(record.name + length, 0, kApplicationNameSize - length);
  record.central = file.ReadBigEndian32();
  record.value1 = file.ReadBigEndian32();
  record.value2 = file.ReadBigEndian32();
  // What is left after the 88 fixed bytes is shared by the two paths. With remaining 100 there are
  // 12 bytes: a module path of 10 leaves 2, so a settings length of 3 is 'eof '.
  uint64_t left = remaining - kFixedBytes;
  const uint16_t moduleLength = file.ReadBigEndian16();
  if (moduleLength > left) ThrowQORError(QOR_ERR_EOF);
  left -= moduleLength;
  record.modulePath = ReadPath(file, moduleLength);
  const uint16_t settingsLength = file.ReadBigEndian16();
  if (settingsLength > left) ThrowQORError(QOR_ERR_EOF);
  record.settingsPath = ReadPath(file, settingsLength);
  uint8_t time[8];
  file.ReadExact(time, sizeof time);
  record.time = 0;
  for (int i = 7; i >= 0; --i) record.time = record.time << 8 | time[i];
}

void WriteApplicationRecord(QORBufferedWriter& out, const ApplicationRecord& record) {
  out.Put(record.name, kApplicationNameSize);
  out.U32(record.central);
  out.U32(record.value1);
  out.U32(record.value2);
  WritePath(out, record.modulePath);
  WritePath(out, record.settingsPath);
  uint8_t time[8];
  for (int i = 0; i < 8; ++i) time[i] = uint8_t(record.time >> (8 * i));
  out.Put(time, sizeof time);
}

void SetApplicationName(char (&name)[kApplicationNameSize], const char* text) {
  std::memset(name, 0, kApplicationNameSize);
  size_t length = std::strlen(text);
  if (length > kApplicationNameSize - 1) {
    // text[63] is the first byte dropped. If a three-byte character starts at 62, that byte
    // continues it, so length falls to 62 and the whole character goes.
    length = kApplicationNameSize - 1;
    // Back up to the first byte of the sequence the cut would split.
    while (length > 0 && (uint8_t(text[length]) & 0xC0) == 0x80) --length;
  }
  std::memcpy(name, text, length);
}

bool SameApplicationName(const ApplicationRecord& record, const char (&name)[kApplicationNameSize]) noexcept {
  return std::memcmp(record.name, name, kApplicationNameSize) == 0;
}

bool ModuleExists(const ApplicationRecord& record) noexcept {
  return !record.modulePath.empty() && GetFileTimeAndSize(record.modulePath, nullptr, nullptr);
}
