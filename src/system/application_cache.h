#pragma once
// The application cache file "QORConfigCache2.lst" in the per-user "Tolvo"/"Color" folder,
// shared by every application and engine of the user. Readers and writers hold a lock on the
// side file "QORConfigCache2.lock" (shared to read, exclusive for a read-modify-write), and the
// file is replaced by renaming a whole new file over it: no reader sees it missing or half
// written, and two writers never lose each other's records.

#include <string>
#include <vector>

#include "platform/file_lock.h"
#include "platform/file_system.h"
#include "system/application_record.h"

struct ApplicationCachePaths {
  std::u16string cache;  // empty when the folder cannot be had
  std::u16string lock;
};

// Makes the folder when missing.
ApplicationCachePaths ResolveApplicationCachePaths();

struct ApplicationCacheContents {
  std::vector<ApplicationRecord> records;
  platform::FileStamp stamp;  // of the file the records came from
};

// Every record, in file order: 'fnf ' when the file is missing, else the reading error as it
// came ('eof ', 'io  '). The caller holds the lock.
void ReadApplicationCache(const ApplicationCachePaths& paths, ApplicationCacheContents& contents);

// Replaces the file with the records (the caller holds the exclusive lock); 'io  ', 'eof ',
// 'flck' from the file layer. The stamp of the new file goes to stamp.
void WriteApplicationCache(const ApplicationCachePaths& paths, const std::vector<ApplicationRecord>& records,
                           platform::FileStamp& stamp);

// The lock on the side file, for the life of the scope. A reader that cannot have the lock
// reads without it; a writer fails with 'io  '.
class ApplicationCacheLock {
 public:
  ApplicationCacheLock(const ApplicationCachePaths& paths, bool exclusive);

 private:
  platform::FileLock lock_;
};
