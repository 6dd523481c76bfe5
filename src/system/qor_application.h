#pragma once
// A registered host application: its name and central flag, and what it last learned of the
// shared colour settings (settings path and time, workflow values, the cache file's stamp).

#include <cstdint>
#include <string>

#include "platform/file_system.h"
#include "qor/interface2.h"
#include "runtime/qor_pooled.h"
#include "system/application_cache.h"

class QORApplication : public QORPooled {
 public:
  // name: NUL-terminated 8-bit text, cut to 63 bytes.
  static QORApplication* Create(QORGlobals* engine, const char* name, uint32_t central);

  // Live records without the central flag (this application's own included). 'fnf ' without
  // a cache file, 'iCfg' when it cannot be read.
  void CountApplications(uint32_t* count);
  // At most 16 live records, newest first, each with the settings path it follows; reading
  // errors pass on as they came.
  void ListApplications(QORApplicationList* list);
  // 1 and the shared settings path when the registered applications agree on one, else 0
  // (path untouched).
  void ReadCentralConfigState(std::u16string& path, uint32_t* state);
  // The settings path and workflow values to use now, and whether they changed since asked.
  void ReadColorWorkflow(std::u16string& path, uint32_t* value1, uint32_t* value2, uint32_t* changed);
  // Rewrites the cache file with this application's record; 'parm' for a central application
  // setting workflow values.
  void WriteColorWorkflow(const std::u16string& path, uint32_t value1, uint32_t value2);

  const char* Name() const noexcept { return name_; }

 private:
  QORApplication(QORGlobals* engine, const char* name, uint32_t central);
  void ResolvePaths();
  // Every record; 'iCfg' for a file that cannot be read. Unlocked: the caller holds the lock
  // (a second lock of this process on the side file would wait for the first).
  void ReadRecordsUnlocked(ApplicationCacheContents& contents);
  // The same under the shared lock.
  void ReadRecords(ApplicationCacheContents& contents);

  char name_[kApplicationNameSize];
  uint32_t central_;
  std::u16string modulePath_;
  std::u16string settingsPath_;
  uint64_t settingsTime_ = 0;
  uint32_t value1_ = 0;
  uint32_t value2_ = 0;
  ApplicationCachePaths cachePaths_;
  platform::FileStamp cacheStamp_;
  uint8_t cacheSeen_ = 0;
  uint8_t resolved_ = 0;
};
