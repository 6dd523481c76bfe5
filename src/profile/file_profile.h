#pragma once
// A profile read on demand from a file kept open for shared reading.

#include <string>

#include "profile/qor_profile.h"
#include "runtime/qor_file.h"

class QORFileProfile : public QORProfile {
 public:
  ~QORFileProfile() override = default;

  // Bytes past the end of the file read as zeros.
  void ReadData(uint32_t offset, uint32_t length, void* destination) override;
  // A copy in engine memory; 'bPro' for a range longer than the file, so that a header
  // claiming more than the file holds never drives the allocation.
  const uint8_t* LockData(uint32_t offset, uint32_t length) override;
  bool GetFilePath(std::u16string& path) const override;

  const std::u16string& Path() const noexcept { return path_; }

 private:
  friend QORProfile* MakeFileProfile(QORGlobals*, const std::u16string&);
  QORFileProfile(QORGlobals* engine, const std::u16string& path);

  std::u16string path_;
  QORFile file_;
  uint64_t fileSize_ = 0;
};

// The live file profile of exactly this path (no case folding), or a new one; 'misP' when
// the file does not exist. The result holds one reference for the caller.
QORProfile* MakeFileProfile(QORGlobals* engine, const std::u16string& path);

// A RAM memory profile with the file's profile bytes; 'bPro' when the header claims more bytes
// than the file holds.
QORProfile* LoadProfileFileIntoMemory(QORGlobals* engine, const std::u16string& path);
