#include "runtime/replacing_file.h"

#include "runtime/file_paths.h"

QORReplacingFile::QORReplacingFile(const std::u16string& target) : target_(target) {
  std::u16string folder;
  GetParentFolder(target, folder);
  if (folder.empty()) folder = u".";  // a bare file name lives in the working folder
  // The prefix keeps the file out of every folder scan: it has no extension the scans take.
  file_.CreateUnique(folder, ".QORTemp.", temporary_);
}

QORReplacingFile::~QORReplacingFile() {
  if (committed_) return;
  file_.Close();
  DeleteFilePath(temporary_);
}

void QORReplacingFile::Commit() {
  file_.Close();
  committed_ = true;  // MoveReplaceFile deletes the source itself when it fails
  MoveReplaceFile(target_, temporary_);
}
