/*
 * Finds, reads and rewrites the per-user cache file. A caller resolves the paths, holds an
 * ApplicationCacheLock, then reads or writes under it; the read and write functions take no
 * side-file lock themselves. Reading runs record by record up to the size in the stamp taken at
 * opening.
 */
#include "system/application_cache.h"

#include "runtime/buffered_writer.h"
#include "runtime/file_paths.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_file.h"
#include "runtime/replacing_file.h"
#include "runtime/tolvo_folders.h"

ApplicationCachePaths ResolveApplicationCachePaths() {
  ApplicationCachePaths paths;
  std::u16string folder;
  // A path left incomplete could name a file anywhere: without the folder there is none.
  if (!GetTolvoColorFolder(folder, 1, 1)) return paths;
  paths.cache = folder;
  AppendPathComponentUTF8(paths.cache, "QORConfigCache2.lst");
  paths.lock = folder;
  AppendPathComponentUTF8(paths.lock, "QORConfigCache2.lock");
  return paths;
}

void ReadApplicationCache(const ApplicationCachePaths& paths, ApplicationCacheContents& contents) {
  QORFile file;
  file.OpenForRead(paths.cache);
  contents.stamp = file.Stamp();
  contents.records.clear();
  uint64_t at = 0;
  while (at < contents.stamp.size) {
    contents.records.emplace_back();
    ReadApplicationRecord(file, contents.stamp.size - at, contents.records.back());
    at = file.Tell();
    // UINT64_MAX would exceed the size and end the loop as if the whole file had been read.
    if (at == UINT64_MAX) ThrowQORError(QOR_ERR_IO);
  }
}

void WriteApplicationCache(const ApplicationCachePaths& paths, const std::vector<ApplicationRecord>& records,
                           platform::FileStamp& stamp) {
  if (paths.cache.empty()) ThrowQORError(QOR_ERR_IO);
  QORReplacingFile target(paths.cache);
  QORBufferedWriter out(target.File());
  for (const ApplicationRecord& r : records) WriteApplicationRecord(out, r);
  // Buffered bytes must be in the new file before Commit puts it in place, and the stamp is taken
  // after that so it belongs to the new file.
  out.Flush();
  target.Commit();
  if (!platform::StatPathStamp(paths.cache, &stamp)) ThrowQORError(QOR_ERR_IO);
}

ApplicationCacheLock::ApplicationCacheLock(const ApplicationCachePaths& paths, bool exclusive) {
  if (!lock_.Acquire(paths.lock, exclusive) && exclusive) ThrowQORError(QOR_ERR_IO);
}
