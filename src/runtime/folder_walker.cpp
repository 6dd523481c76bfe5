/*
 * Lists a folder one entry per call and guards recursive scans against cycles. Next opens the
 * search on its first call, joins each name to the folder and sends links through ResolveShortcut;
 * VisitedFolders tells a scan whether a folder is new.
 */
#include "runtime/folder_walker.h"

#include "runtime/file_paths.h"
#include "runtime/path_conversion.h"

bool FolderWalker::Next(std::u16string& entry, std::u16string& target, uint8_t& isShortcut, uint8_t& isFolder,
                        uint32_t& fileType, QORFileDate* date) {
  fileType = 0;
  if (date != nullptr) *date = QORFileDate{};
  if (!searchOpen_) {
    // A failed open leaves searchOpen_ at 0, so the next call tries again.
    if (!search_.Open(folder_)) return false;
    searchOpen_ = 1;
  }
  for (;;) {
    std::u16string name;
    platform::FileStatus status;
    if (!search_.Next(&name, &status)) return false;
    std::u16string path = folder_;
    AppendPathComponent(path, name);
    isShortcut = 0;
    isFolder = 0;
    if (!status.isLink && !HasExtension(name, "LNK")) {
      entry = path;
      target = std::move(path);
      isFolder = status.isFolder;
      if (!status.isFolder && date != nullptr) *date = FileTimeToDate(status.lastWriteTime);
      return true;
    }
    std::u16string resolved;
    if (!ResolveShortcut(path, resolved)) continue;
    isShortcut = 1;
    isFolder = IsFolder(resolved);
    // The date is taken from the target, not from the link's own status.
    if (!isFolder && date != nullptr) *date = GetFileModifiedDate(resolved);
    entry = std::move(path);
    target = std::move(resolved);
    return true;
  }
}

bool ResolveShortcut(const std::u16string& shortcut, std::u16string& target) {
  try {
    std::u16string resolved;
    if (!platform::ResolveLink(shortcut, &resolved)) return false;
    // The added unit counts a terminating null.
    if (resolved.size() + 1 > kPathBufferUnits) return false;
    target = std::move(resolved);
    return true;
  } catch (...) {
    return false;
  }
}

bool VisitedFolders::Insert(const std::u16string& folder) {
  // A full set reports every folder as seen, which stops the scan from going deeper and keeps the
  // index within paths_.
  if (count_ >= kCapacity) return true;
  for (uint32_t i = 0; i < count_; ++i)
    if (paths_[i] == folder) return true;
  paths_[count_] = folder;
  ++count_;
  return false;
}
