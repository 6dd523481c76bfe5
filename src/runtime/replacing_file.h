#pragma once
// Replacing a file so that readers in any process see either the old file or the whole new
// one: the new contents go to a file with a unique name in the target's folder, which is
// synced and renamed over the target (and the folder synced). Two writers never share a
// temporary file, and a writer killed half-way leaves the target as it was.

#include <string>

#include "runtime/qor_file.h"

class QORReplacingFile {
 public:
  // Creates the temporary file beside target (in target itself when it names a folder);
  // 'io  ' on failure.
  explicit QORReplacingFile(const std::u16string& target);
  // Deletes the temporary file unless committed.
  ~QORReplacingFile();
  QORReplacingFile(const QORReplacingFile&) = delete;
  QORReplacingFile& operator=(const QORReplacingFile&) = delete;

  QORFile& File() noexcept { return file_; }
  // Closes the file and moves it over the target; 'flck' (temporary file deleted) when the
  // target cannot be replaced.
  void Commit();

 private:
  std::u16string target_;
  std::u16string temporary_;
  QORFile file_;
  bool committed_ = false;
};
