/*
 * Keeps an application's record in a cache file shared by the registered programs, and works out
 * from all records which settings file to follow. The operations resolve the file paths on first
 * use and read the records under a file lock; EvaluateCentralState then decides whether the
 * programs agree. ReadColorWorkflow keeps its last answer and the cache file's stamp in the
 * object, so an unchanged cache need not be read again and a change can be reported.
 * WriteColorWorkflow holds one lock from reading the old records to writing the new ones.
 */
#include "system/qor_application.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "platform/module_path.h"
#include "runtime/path_conversion.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_file.h"
#include "runtime/qor_globals.h"

namespace {

// path points into the records that were evaluated, so it must be used or copied while they live.
// It is null when state is 0.
struct CentralState {
  uint32_t state = 0;
  const std::u16string* path = nullptr;
};

// Whether the registered applications agree on one settings file, and which.
CentralState EvaluateCentralState(const std::vector<ApplicationRecord>& records) {
  const ApplicationRecord* newestCentral = nullptr;
  for (const ApplicationRecord& r : records)
    if (r.central && (newestCentral == nullptr || r.time > newestCentral->time)) newestCentral = &r;
  const ApplicationRecord* first = nullptr;
  bool olderExist = false;
  bool agree = true;
  uint64_t newestCurrent = 0;
  for (const ApplicationRecord& r : records) {
    if (r.central) continue;
    // A newer central record overrides this one, so its own path and values no longer count
    // towards agreement.
    if (newestCentral != nullptr && newestCentral->time > r.time) {
      olderExist = true;
      continue;
    }
    if (first == nullptr) first = &r;
    // A workflow value other than 0 breaks the agreement even when the paths are the same.
    agree = agree && r.value1 == 0 && r.value2 == 0 && r.settingsPath == first->settingsPath;
    newestCurrent = std::max(newestCurrent, r.time);
  }
  // newestCurrent is still 0 when no ordinary record is as new as the central one, so the central
  // record then decides alone.
  if (newestCentral != nullptr && newestCentral->time > newestCurrent) return {1, &newestCentral->settingsPath};
  // Some programs follow the central record and others have set their own since. With the central
  // record at 100 and ordinary ones at 90 and 120, the first follows the central path and the
  // second its own, so there is agreement only if both paths are equal.
  if (newestCentral != nullptr && olderExist && first != nullptr) {
    if (agree && first->settingsPath == newestCentral->settingsPath) return {1, &first->settingsPath};
    return {};
  }
  if (first != nullptr && agree) return {1, &first->settingsPath};
  return {};
}

uint64_t FileTimeOrMissing(const std::u16string& path) {
  uint64_t time = 0;
  if (!GetFileTimeAndSize(path, &time, nullptr)) ThrowQORError(QOR_ERR_FNF);
  return time;
}

}  // namespace

QORApplication* QORApplication::Create(QORGlobals* engine, const char* name, uint32_t central) {
  return new (engine) QORApplication(engine, name, central);
}

QORApplication::QORApplication(QORGlobals* engine, const char* name, uint32_t central)
    : QORPooled(engine, nullptr), central_(central) {
  SetApplicationName(name_, name);
}

void QORApplication::ResolvePaths() {
  if (resolved_) return;
  cachePaths_ = ResolveApplicationCachePaths();
  modulePath_ = platform::ExecutablePath();
  // Set last, so a look-up that throws is tried again on the next call.
  resolved_ = 1;
}

void QORApplication::ReadRecords(ApplicationCacheContents& contents) {
  ApplicationCacheLock lock(cachePaths_, false);
  ReadRecordsUnlocked(contents);
}

void QORApplication::ReadRecordsUnlocked(ApplicationCacheContents& contents) {
  try {
    ReadApplicationCache(cachePaths_, contents);
  } catch (const QORException& e) {
    // A cache file that is really absent keeps its 'fnf '. The same code for a file that does
    // exist, and other errors that get past this call, become 'iCfg'.
    RethrowIfResourceError(e);
    if (e.Code() == QOR_ERR_FNF && !platform::StatPath(cachePaths_.cache, true, nullptr)) throw;
    ThrowQORError(QOR_ERR_ICFG);
  }
}

void QORApplication::CountApplications(uint32_t* count) {
  ResolvePaths();
  ApplicationCacheContents contents;
  ReadRecords(contents);
  uint32_t n = 0;
  for (const ApplicationRecord& r : contents.records)
    if (!r.central && ModuleExists(r)) ++n;
  *count = n;
}

void QORApplication::ListApplications(QORApplicationList* list) {
  ResolvePaths();
  ApplicationCacheContents contents;
  {
    // Reads directly, because ReadRecords would turn errors into 'iCfg'.
    ApplicationCacheLock lock(cachePaths_, false);
    ReadApplicationCache(cachePaths_, contents);
  }
  std::vector<const ApplicationRecord*> live;
  for (const ApplicationRecord& r : contents.records)
    if (ModuleExists(r)) live.push_back(&r);
  // Records of equal time keep their order in the file. The loop below relies on newest first.
  std::stable_sort(live.begin(), live.end(),
                   [](const ApplicationRecord* a, const ApplicationRecord* b) { return a->time > b->time; });
  QORApplicationList block;
  // Clears unused entries too, and leaves an empty path for a program that follows no settings
  // file. Filling a local block keeps the host's list untouched if a path is refused.
  std::memset(&block, 0, sizeof block);
  block.count = uint32_t(std::min<size_t>(live.size(), QOR_APPLICATION_LIST_MAX));
  const ApplicationRecord* central = nullptr;
  for (uint32_t i = 0; i < block.count; ++i) {
    const ApplicationRecord& r = *live[i];
    std::memcpy(block.entries[i].name, r.name, kApplicationNameSize);
    const std::u16string* path = nullptr;
    // central is the nearest central record already passed, thus a newer one. With program A at
    // 120, a central record at 100 and program B at 90, A is listed with its own path and B with
    // the central one.
    if (r.central) {
      central = &r;
      path = &r.settingsPath;
    } else if (central != nullptr) {
      path = &central->settingsPath;
    } else if (r.value1 == 0 && r.value2 == 0) {
      path = &r.settingsPath;
    }
    // A path that does not fit is refused, never handed out empty.
    if (path != nullptr && !PathToUTF8Buffer(*path, block.entries[i].settingsPath, 0)) ThrowQORError(QOR_ERR_STRO);
  }
  *list = block;
}

void QORApplication::ReadCentralConfigState(std::u16string& path, uint32_t* state) {
  ResolvePaths();
  ApplicationCacheContents contents;
  ReadRecords(contents);
  const CentralState s = EvaluateCentralState(contents.records);
  if (s.state) path = *s.path;
  *state = s.state;
}

void QORApplication::ReadColorWorkflow(std::u16string& path, uint32_t* value1, uint32_t* value2, uint32_t* changed) {
  ResolvePaths();
  platform::FileStamp now;
  if (!platform::StatPathStamp(cachePaths_.cache, &now)) ThrowQORError(QOR_ERR_FNF);
  *changed = 0;
  if (cacheSeen_ && now == cacheStamp_) {
    // Nobody wrote the cache since: only the settings file itself can have changed.
    path = settingsPath_;
    *value1 = value1_;
    *value2 = value2_;
    // With workflow values set there is no settings file to watch, so its time is not asked for.
    if (value1_ != 0 || value2_ != 0) return;
    const uint64_t time = FileTimeOrMissing(settingsPath_);
    if (time > settingsTime_) {
      *changed = 1;
      // Remembered, so one change of the file is reported once.
      settingsTime_ = time;
    }
    return;
  }
  ApplicationCacheContents contents;
  ReadRecords(contents);
  const CentralState s = EvaluateCentralState(contents.records);
  if (s.state) {
    // The new path and time are compared with the remembered ones before replacing them. On the
    // first call settingsPath_ is empty and nothing counts as changed.
    const uint64_t time = FileTimeOrMissing(*s.path);
    *changed = !settingsPath_.empty() && (settingsPath_ != *s.path || time > settingsTime_);
    settingsPath_ = *s.path;
    settingsTime_ = time;
    value1_ = value2_ = 0;
  } else {
    const ApplicationRecord* own = nullptr;
    const ApplicationRecord* central = nullptr;
    for (const ApplicationRecord& r : contents.records) {
      if (SameApplicationName(r, name_) && (own == nullptr || r.time > own->time)) own = &r;
      if (r.central && (central == nullptr || r.time > central->time)) central = &r;
    }
    // The newer of the two wins, and at equal times the central one. Without any central record
    // the own record stands.
    const ApplicationRecord* chosen = own != nullptr && (central == nullptr || own->time > central->time) ? own : central;
    if (chosen == nullptr) ThrowQORError(QOR_ERR_FNF);
    uint64_t time = 0;
    if (chosen->value1 == 0 && chosen->value2 == 0) {
      time = FileTimeOrMissing(chosen->settingsPath);
      *changed = !settingsPath_.empty() && (settingsPath_ != chosen->settingsPath || time > chosen->time);
    }
    settingsPath_ = chosen->settingsPath;
    settingsTime_ = time;
    value1_ = chosen->value1;
    value2_ = chosen->value2;
  }
  // This is the stamp that came with the records, not the one taken at the start: the file may
  // have been rewritten in between.
  cacheStamp_ = contents.stamp;
  cacheSeen_ = 1;
  path = settingsPath_;
  *value1 = value1_;
  *value2 = value2_;
}

void QORApplication::WriteColorWorkflow(const std::u16string& path, uint32_t value1, uint32_t value2) {
  if (central_ && (value1 != 0 || value2 != 0)) ThrowQORError(QOR_ERR_PARM);
  ResolvePaths();
  // Held across reading and writing, so that a record another program writes meanwhile is not
  // lost.
  ApplicationCacheLock lock(cachePaths_, true);
  ApplicationCacheContents contents;
  platform::FileStatus status;
  // An empty file is treated like a missing one: it is not read, and the new file starts with this
  // record alone.
  const bool exists = platform::StatPath(cachePaths_.cache, true, &status) && status.size != 0;
  if (exists) ReadRecordsUnlocked(contents);
  ApplicationRecord* mine = nullptr;
  for (ApplicationRecord& r : contents.records)
    if (mine == nullptr && SameApplicationName(r, name_)) mine = &r;
  if (mine == nullptr) {
    contents.records.emplace_back();
    // Taken after the vector has grown, since growth can move the records.
    mine = &contents.records.back();
    std::memcpy(mine->name, name_, kApplicationNameSize);
  }
  mine->central = central_;
  mine->value1 = value1;
  mine->value2 = value2;
  mine->modulePath = modulePath_;
  mine->settingsPath = path;
  mine->time = platform::CurrentFileTime();
  // Records of programs that are gone are dropped (a new file keeps its one record).
  std::vector<ApplicationRecord> kept;
  // Kept records are moved out, so mine must not be used from here on.
  for (ApplicationRecord& r : contents.records)
    if (!exists || ModuleExists(r)) kept.push_back(std::move(r));
  platform::FileStamp stamp;
  WriteApplicationCache(cachePaths_, kept, stamp);
  uint64_t settingsTime = 0;
  // The result is not tested: the record is written even if the settings file cannot be found.
  if (value1 == 0 && value2 == 0) GetFileTimeAndSize(path, &settingsTime, nullptr);
  // Remembering this write keeps the next ReadColorWorkflow from taking it for someone else's.
  cacheStamp_ = stamp;
  cacheSeen_ = 1;
  settingsPath_ = path;
  value1_ = value1;
  value2_ = value2;
  settingsTime_ = settingsTime;
}
