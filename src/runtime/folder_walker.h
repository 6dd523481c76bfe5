#pragma once
// Walking one folder's entries, with symbolic links taking the part of shortcut
// files, and the set of folders a recursive scan has visited.

#include <cstdint>
#include <string>

#include "platform/file_system.h"
#include "runtime/qor_file.h"

class QORGlobals;

class FolderWalker {
 public:
  explicit FolderWalker(const std::u16string& folder) : folder_(folder) {}
  FolderWalker(const FolderWalker&) = delete;
  FolderWalker& operator=(const FolderWalker&) = delete;

  // The next entry ("." and ".." skipped); false at the end. A link (or a file with
  // the extension "LNK") is resolved: an unresolvable one is skipped, otherwise
  // isShortcut is set and target is where it leads. Files get their last-write
  // date when date is given; folders get none. fileType is always 0.
  bool Next(std::u16string& entry, std::u16string& target, uint8_t& isShortcut, uint8_t& isFolder,
            uint32_t& fileType, QORFileDate* date);

 private:
  std::u16string folder_;
  uint8_t searchOpen_ = 0;
  platform::FolderReader search_;
};

// Resolves a shortcut (a symbolic link) to the absolute path it leads to; false when
// it is no link, leads nowhere, or the target does not fit 260 units.
bool ResolveShortcut(const std::u16string& shortcut, std::u16string& target);

// Folders seen by one scan, at most 250: bounds every recursive scan (and with it
// the depth of the recursion), so a cycle of links ends.
class VisitedFolders {
 public:
  static constexpr uint32_t kCapacity = 250;

  explicit VisitedFolders(QORGlobals* engine) noexcept : engine_(engine) {}

  // True when the folder was seen before (exact comparison) or the set is full;
  // otherwise remembers it and gives false.
  bool Insert(const std::u16string& folder);
  uint32_t Count() const noexcept { return count_; }

 private:
  QORGlobals* engine_;
  uint32_t count_ = 0;
  std::u16string paths_[kCapacity];
};
