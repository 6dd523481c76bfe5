/*
 * Wraps a platform file descriptor in exact-length transfers that throw engine errors, and adds
 * operations by path and the conversion of file times to calendar dates. Opening or creating
 * closes the previous file first, so a failed open leaves the object closed. A negative descriptor
 * means no file is open. The big-endian calls go through ReadExact and WriteExact, which hold the
 * failure rules for all transfers.
 */
#include "runtime/qor_file.h"

#include <cstring>

#include "platform/file_system.h"
#include "runtime/qor_exception.h"

QORFile::~QORFile() { Close(); }

void QORFile::OpenForRead(const std::u16string& path) {
  Close();
  fd_ = platform::OpenFileForRead(path);
  if (fd_ < 0) ThrowQORError(QOR_ERR_FNF);
}

void QORFile::CreateForWrite(const std::u16string& path, uint32_t, uint32_t) {
  Close();
  fd_ = platform::CreateFileForWrite(path);
  if (fd_ < 0) ThrowQORError(QOR_ERR_IO);
}

void QORFile::CreateUnique(const std::u16string& folder, const char* prefix, std::u16string& path) {
  Close();
  fd_ = platform::CreateUniqueFile(folder, prefix, &path);
  if (fd_ < 0) ThrowQORError(QOR_ERR_IO);
}

void QORFile::Close() noexcept {
  platform::CloseFile(fd_);
  // Resetting the descriptor keeps a second Close, or the destructor, from closing a number the
  // system may have given to another file.
  fd_ = -1;
}

void QORFile::ReadExact(void* buffer, uint64_t count) {
  // An empty transfer succeeds even when no file is open.
  if (count == 0) return;
  if (fd_ < 0) ThrowQORError(QOR_ERR_IO);
  uint64_t done = 0;
  platform::IOResult r = platform::ReadFully(fd_, buffer, count, &done);
  if (r == platform::IOResult::kDone) return;
  // The unread tail is zeroed after a failed read as well as a short one: with 10 bytes wanted and
  // 4 read, bytes 4 to 9 are cleared.
  std::memset(static_cast<uint8_t*>(buffer) + done, 0, count - done);
  ThrowQORError(r == platform::IOResult::kFailed ? QOR_ERR_IO : QOR_ERR_EOF);
}

uint16_t QORFile::ReadBigEndian16() {
  uint8_t b[2];
  ReadExact(b, 2);
  return uint16_t(b[0] << 8 | b[1]);
}

uint32_t QORFile::ReadBigEndian32() {
  uint8_t b[4];
  ReadExact(b, 4);
  return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

void QORFile::ReadBigEndian16Array(uint16_t* destination, uint64_t n) {
  // Beyond this limit n * 2 would wrap, and a much smaller read would pass for a complete one.
  if (n > UINT64_MAX / 2) ThrowQORError(QOR_ERR_EOF);
  ReadExact(destination, n * 2);
  // The swap yields native values on a little-endian processor.
  for (uint64_t i = 0; i < n; ++i) destination[i] = __builtin_bswap16(destination[i]);
}

void QORFile::WriteExact(const void* buffer, uint64_t count) {
  if (count == 0) return;
  if (fd_ < 0) ThrowQORError(QOR_ERR_IO);
  platform::IOResult r = platform::WriteFully(fd_, buffer, count, nullptr);
  if (r == platform::IOResult::kDone) return;
  ThrowQORError(r == platform::IOResult::kFailed ? QOR_ERR_IO : QOR_ERR_EOF);
}

void QORFile::WriteBigEndian16(uint16_t value) {
  uint8_t b[2] = {uint8_t(value >> 8), uint8_t(value)};
  WriteExact(b, 2);
}

void QORFile::WriteBigEndian32(uint32_t value) {
  uint8_t b[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
  WriteExact(b, 4);
}

void QORFile::WriteBigEndian16Array(const uint16_t* values, uint64_t n) {
  // The caller's values are const, so they are swapped in a copy. 600 values go out as 256, 256
  // and 88; a failure on a later piece leaves the earlier ones written.
  uint16_t swapped[256];
  while (n > 0) {
    uint64_t piece = n < 256 ? n : 256;
    for (uint64_t i = 0; i < piece; ++i) swapped[i] = __builtin_bswap16(values[i]);
    WriteExact(swapped, piece * 2);
    values += piece;
    n -= piece;
  }
}

void QORFile::Seek(uint64_t position) {
  if (fd_ < 0 || !platform::SeekFile(fd_, position)) ThrowQORError(QOR_ERR_EOF);
}

uint64_t QORFile::Tell() const noexcept {
  uint64_t at = 0;
  if (fd_ < 0 || !platform::TellFile(fd_, &at)) return UINT64_MAX;
  return at;
}

uint64_t QORFile::Size() const { return Stamp().size; }

platform::FileStamp QORFile::Stamp() const {
  platform::FileStamp stamp;
  if (!platform::StatOpenFile(fd_, &stamp)) ThrowQORError(QOR_ERR_IO);
  return stamp;
}

bool DeleteFilePath(const std::u16string& path) noexcept { return platform::DeletePath(path); }

bool IsFolder(const std::u16string& path) noexcept {
  platform::FileStatus status;
  return platform::StatPath(path, true, &status) && status.isFolder;
}

void MoveReplaceFile(const std::u16string& destination, const std::u16string& source) {
  if (platform::MoveFileReplacing(destination, source)) return;
  // The result of this deletion is ignored; the caller gets 'flck' either way and cannot count on
  // the source for a retry.
  platform::DeletePath(source);
  ThrowQORError(QOR_ERR_FLCK);
}

QORFileDate GetFileModifiedDate(const std::u16string& path) noexcept {
  platform::FileStatus status;
  if (!platform::StatPath(path, true, &status)) return QORFileDate{};
  return FileTimeToDate(status.lastWriteTime);
}

bool GetFileTimeAndSize(const std::u16string& path, uint64_t* time, uint64_t* size) noexcept {
  platform::FileStatus status;
  if (!platform::StatPath(path, true, &status)) return false;
  // Either out pointer may be null, and neither target is written when the path lookup fails.
  if (time != nullptr) *time = status.lastWriteTime;
  if (size != nullptr) *size = status.size;
  return true;
}

QORFileDate FileTimeToDate(uint64_t fileTime) noexcept {
  // Windows refuses file times with the top bit set.
  if (fileTime > uint64_t(INT64_MAX)) return QORFileDate{};
  // File times count units of 100 ns, so ten million of them make a second.
  uint64_t seconds = fileTime / 10000000ull;
  uint64_t days = seconds / 86400;
  uint64_t rest = seconds % 86400;
  // Civil date from days since 1601-01-01 (a 400-year cycle start).
  uint64_t era = days / 146097;
  uint64_t doe = days % 146097;
  // The corrections take out leap days before the division by 365. Day 1460, the last of 1604,
  // gives (1460 - 1) / 365 = 3; day 146096, the last of the cycle, gives 145999 / 365 = 399 and
  // not 400.
  uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  // Zero-based day within the year: day 1460 gives 1460 - 1095 = 365, which is 31 December of a
  // leap year.
  uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Years here start on 1 January: find the month by cumulative lengths.
  uint64_t year = 1601 + era * 400 + yoe;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  static const uint16_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  uint16_t month = 0;
  // Whole months are taken off until the rest fits. A doy of 59 ends as 1 March in a common year
  // and as 29 February in a leap year.
  while (month < 12) {
    uint64_t len = kMonthDays[month] + (month == 1 && leap ? 1 : 0);
    if (doy < len) break;
    doy -= len;
    ++month;
  }
  if (year > 0xFFFF) return QORFileDate{};
  return QORFileDate{uint16_t(year), uint16_t(month + 1), uint16_t(doy + 1), uint16_t(rest / 3600),
                     uint16_t(rest / 60 % 60), uint16_t(rest % 60)};
}
