/*
 * Serves profile bytes from an open file on demand and shares one object among callers that name
 * the same path. MakeFileProfile looks through the engine's live file profiles first, and
 * otherwise opens the file, records its size and reads the header. LoadProfileFileIntoMemory needs
 * that object just long enough to copy its bytes into a RAM memory profile.
 */
#include "profile/file_profile.h"

#include "profile/memory_profile.h"
#include "runtime/qor_exception.h"

QORFileProfile::QORFileProfile(QORGlobals* engine, const std::u16string& path)
    : QORProfile(engine, QORObjectList::kFileProfiles), path_(path) {}

void QORFileProfile::ReadData(uint32_t offset, uint32_t length, void* destination) {
  file_.Seek(offset);
  try {
    file_.ReadExact(destination, length);
  } catch (const QORException& e) {
    // A short read has zero-filled the rest: a truncated file reads as zeros.
    if (e.Code() != QOR_ERR_EOF) throw;
  }
}

const uint8_t* QORFileProfile::LockData(uint32_t offset, uint32_t length) {
  if (length > fileSize_) ThrowQORError(QOR_ERR_BPRO);
  return QORProfile::LockData(offset, length);
}

bool QORFileProfile::GetFilePath(std::u16string& path) const {
  path = path_;
  return true;
}

QORProfile* MakeFileProfile(QORGlobals* engine, const std::u16string& path) {
  for (QORPooled* p = *engine->ListHead(QORObjectList::kFileProfiles); p; p = p->NextOfKind()) {
    auto* f = static_cast<QORFileProfile*>(p);
    if (f->path_ == path) return Referenced<QORProfile>(f);
  }
  auto* profile = new (engine) QORFileProfile(engine, path);
  // hold drops the new profile if the open, the size query or ReadHeader throws.
  QORRef<QORProfile> hold(profile);
  try {
    profile->file_.OpenForRead(path);
  } catch (const QORException& e) {
    if (e.Code() == QOR_ERR_FNF) ThrowQORError(QOR_ERR_MISP);
    throw;
  }
  // The size has to be set before LockData is used, which refuses a non-empty range while
  // fileSize_ is still 0.
  uint64_t time = 0;
  if (!GetFileTimeAndSize(path, &time, &profile->fileSize_)) ThrowQORError(QOR_ERR_MISP);
  profile->ReadHeader();
  return hold.Release();
}

QORProfile* LoadProfileFileIntoMemory(QORGlobals* engine, const std::u16string& path) {
  QORRef<QORProfile> file(MakeFileProfile(engine, path));
  const uint32_t size = file->Size();
  // Never allocate for bytes the file does not hold.
  uint64_t time = 0, fileSize = 0;
  if (!GetFileTimeAndSize(path, &time, &fileSize) || fileSize < size) ThrowQORError(QOR_ERR_BPRO);
  // The lock lasts until the result has been made, so the bytes stay valid while they are copied.
  ProfileDataLock lock(file.Get(), 0, size);
  return MakeRAMMemoryProfile(engine, lock.Pointer(), 0xFFFFFFFFu);
}
