#include "system/database_cache.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/file_system.h"
#include "runtime/path_conversion.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_string.h"
#include "runtime/replacing_file.h"
#include "system/profile_folder_scan.h"

namespace {

constexpr uint32_t kMagic = QOR_FOURCC('T', 'S', 'P', 'C');
constexpr uint32_t kFormatVersion = 4;
constexpr uint32_t kGood = QOR_FOURCC('g', 'o', 'o', 'd');
constexpr uint32_t kNull = QOR_FOURCC('n', 'u', 'l', 'l');
constexpr uint64_t kHeaderBytes = 20;
// The longest 'good' record: fixed fields, a path of 65535 bytes and full text buffers.
constexpr uint64_t kLongestRecord = 118 + 65535 + kScanTextBytes;

void PutU32(std::string& out, uint32_t v) {
  const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  out.append(b, 4);
}
void PutDate(std::string& out, const uint16_t date[6]) {
  for (int i = 0; i < 6; ++i) {
    const char b[2] = {char(date[i]), char(date[i] >> 8)};
    out.append(b, 2);
  }
}

// Reads inside [offset, end) only; a read past end is 'eof '.
class BoundedReader {
 public:
  BoundedReader(const std::string& bytes, uint64_t offset, uint64_t end) : bytes_(bytes), offset_(offset), end_(end) {}
  void Take(void* out, uint64_t n) {
    if (n > end_ - offset_) ThrowQORError(QOR_ERR_EOF);
    std::memcpy(out, bytes_.data() + offset_, n);
    offset_ += n;
  }
  uint32_t U32() {
    uint8_t b[4];
    Take(b, 4);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  }
  uint16_t BigEndian16() {
    uint8_t b[2];
    Take(b, 2);
    return uint16_t(b[0] << 8 | b[1]);
  }
  void Date(uint16_t out[6]) {
    for (int i = 0; i < 6; ++i) {
      uint8_t b[2];
      Take(b, 2);
      out[i] = uint16_t(b[0] | b[1] << 8);
    }
  }
  uint64_t Offset() const noexcept { return offset_; }

 private:
  const std::string& bytes_;
  uint64_t offset_;
  uint64_t end_;
};

// The whole file, or false when it cannot be read or holds more than limit bytes.
bool ReadWholeFile(const std::u16string& path, uint64_t limit, std::string& out) {
  int fd = platform::OpenFileForRead(path);
  if (fd < 0) return false;
  bool ok = true;
  char chunk[65536];
  for (;;) {
    uint64_t done = 0;
    platform::IOResult r = platform::ReadFully(fd, chunk, sizeof chunk, &done);
    if (r == platform::IOResult::kFailed) {
      ok = false;
      break;
    }
    if (done > limit - out.size()) {
      ok = false;
      break;
    }
    out.append(chunk, done);
    if (r == platform::IOResult::kShort) break;
  }
  platform::CloseFile(fd);
  return ok;
}

// The file replaced whole; false when it cannot be (the target is then left as it was).
bool ReplaceWhole(const std::u16string& target, const std::string& bytes) {
  try {
    QORReplacingFile out(target);
    out.File().WriteExact(bytes.data(), bytes.size());
    out.Commit();
    return true;
  } catch (const QORException&) {
    return false;
  }
}

}  // namespace

std::u16string CacheFileName(QORGlobals* engine) {
  char name[64];
  const auto& folders = engine->UserFolders();
  if (folders.empty())
    std::snprintf(name, sizeof name, "QORCache11.lst");
  else
    std::snprintf(name, sizeof name, "QORCache11_%X_%X.lst", engine->UserFoldersCRC(), unsigned(folders.size()));
  return std::u16string(name, name + std::strlen(name));
}

void AppendNullRecord(std::string& bytes) { PutU32(bytes, kNull); }

void AppendScanRecord(const QORScanRecord& r, std::string& out) {
  std::string path = platform::ToSystemPath(r.path);
  // A path too long for the length field cannot be cached; the record stands as 'null'.
  if (path.size() > 0xFFFF) {
    AppendNullRecord(out);
    return;
  }
  const uint32_t L = uint32_t(path.size());
  PutU32(out, kGood);
  PutU32(out, 110 + L + r.descSize + r.dscmSize);
  out.push_back(char(L >> 8));
  out.push_back(char(L));
  out += path;
  PutDate(out, r.fileDate);
  for (uint32_t v : {r.recommended, r.mpProfiles, r.wcs, r.version, r.deviceClass, r.space, r.pcs, r.technology})
    PutU32(out, v);
  PutDate(out, r.profileDate);
  PutU32(out, r.platform);
  PutU32(out, r.descSize);
  out.append(reinterpret_cast<const char*>(r.text + r.descOffset), r.descSize);
  PutU32(out, r.dscmSize);
  if (r.dscmSize != 0) out.append(reinterpret_cast<const char*>(r.text + r.dscmOffset), r.dscmSize);
  for (uint32_t v : {r.input, r.output, r.overRange, r.valid}) PutU32(out, v);
  out.append(reinterpret_cast<const char*>(r.id), 16);
  PutU32(out, r.hasEmbeddedID);
  PutU32(out, r.profileSize);
}

bool ReadScanRecord(QORScanRecord& r, QORGlobals* engine, const std::string& bytes, uint64_t& offset) {
  BoundedReader head(bytes, offset, bytes.size());
  const uint32_t kind = head.U32();
  if (kind == kNull) {
    offset = head.Offset();
    return false;
  }
  if (kind != kGood) ThrowQORError(QOR_ERR_IO);
  const uint32_t rest = head.U32();
  // The record must lie inside the file; nothing is read beyond its end.
  if (rest > bytes.size() - head.Offset()) ThrowQORError(QOR_ERR_EOF);
  const uint64_t end = head.Offset() + rest;
  BoundedReader in(bytes, head.Offset(), end);
  const uint16_t L = in.BigEndian16();
  std::string path(L, '\0');
  in.Take(path.data(), L);
  r.path = platform::FromSystemPath(path.c_str());
  in.Date(r.fileDate);
  r.recommended = in.U32();
  r.mpProfiles = in.U32();
  r.wcs = in.U32();
  r.version = in.U32();
  r.deviceClass = in.U32();
  r.space = in.U32();
  r.pcs = in.U32();
  r.technology = in.U32();
  in.Date(r.profileDate);
  r.platform = in.U32();
  const uint32_t D = in.U32();
  if (D == 0 || D > kScanTextBytes) {
    offset = end;
    return false;
  }
  in.Take(r.text, D);
  const uint32_t M = in.U32();
  if (M > kScanTextBytes - D) {
    offset = end;
    return false;
  }
  in.Take(r.text + D, M);
  r.descSize = D;
  r.descOffset = 0;
  r.dscmSize = M;
  r.dscmOffset = D;
  r.input = in.U32();
  r.output = in.U32();
  r.overRange = in.U32();
  r.valid = in.U32();
  in.Take(r.id, 16);
  r.hasEmbeddedID = in.U32();
  r.profileSize = in.U32();
  static const uint8_t kZero[16] = {};
  if (std::memcmp(r.id, kZero, 16) == 0 && engine->IdentifiersWanted()) ThrowQORError(QOR_ERR_GEN);
  // A path with a NUL inside does not name the file the record was made for.
  if (path.find('\0') != std::string::npos) ThrowQORError(QOR_ERR_IO);
  offset = end;
  return true;
}

void QORDatabase::ReadCacheOrScan(QORDatabaseProgress progress, void* refcon) {
  QORGlobals* engine = Owner();
  std::u16string folder;
  if (!GetCacheFolder(folder)) {
    ScanIntoDatabase(this, progress, refcon, nullptr);
    return;
  }
  std::u16string path = folder;
  path.push_back(u'/');
  path += CacheFileName(engine);

  try {
    std::string bytes;
    const uint64_t limit = kHeaderBytes + uint64_t(scanCount_) * kLongestRecord;
    if (!ReadWholeFile(path, limit, bytes)) ThrowQORError(QOR_ERR_FNF);
    BoundedReader header(bytes, 0, bytes.size());
    const uint32_t magic = header.U32();
    const uint32_t version = header.U32();
    header.U32();
    const uint32_t count = header.U32();
    const uint32_t signature = header.U32();
    if (magic != kMagic || version != kFormatVersion || count != scanCount_ || signature != scanSignature_)
      ThrowQORError(QOR_ERR_IO);
    auto record = std::make_unique<QORScanRecord>();
    uint64_t offset = kHeaderBytes;
    for (uint32_t i = 0; i < count; ++i) {
      if (!ReadScanRecord(*record, engine, bytes, offset)) continue;
      try {
        AddScanRecord(*record);
      } catch (const QORException& e) {
        if (e.Code() == QOR_ERR_MEMF || e.Code() == QOR_ERR_STKF) throw;
      }
    }
    return;
  } catch (const QORException& e) {
    if (e.Code() == QOR_ERR_MEMF || e.Code() == QOR_ERR_STKF) throw;
  }
  // Stale: what was read goes, the folders are scanned, and the new file replaces the old one
  // only once it is whole. The old file is never deleted first: another process may be
  // reading it, or may just have put a fresh one in place.
  for (uint32_t i = 0; i < entryCount_; ++i) {
    if (entries_[i].description != nullptr) entries_[i].description->UnReference();
    entries_[i] = QORDatabaseEntry();
  }
  entryCount_ = 0;
  std::string bytes;
  PutU32(bytes, kMagic);
  PutU32(bytes, kFormatVersion);
  PutU32(bytes, 0);
  PutU32(bytes, scanCount_);
  PutU32(bytes, scanSignature_);
  ScanIntoDatabase(this, progress, refcon, &bytes);
  ReplaceWhole(path, bytes);
}
