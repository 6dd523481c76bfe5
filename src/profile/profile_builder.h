#pragma once
// Assembles a new profile from a header and up to 32 tag objects and makes a memory profile
// of it. The tag objects stay the building code's and must outlive MakeProfile.

#include <cstdint>

#include "profile/profile_header.h"

class CProfileTag;
class QORGlobals;
class QORProfile;
class QORStream;

class CProfileBuilder {
 public:
  static constexpr uint32_t kMaxTags = 32;

  // Copies the record as given (its ID too); size 132, no tags.
  CProfileBuilder(QORGlobals* engine, const ProfileHeaderRecord& header) noexcept;
  // A new header: CMM and creator 'TLVO', version 2.1.0, platform 'APPL', manufacturer
  // 'none', D50 illuminant, the given date (year, month, day, hour, minute, second) or the
  // current UTC time ('parm' when it cannot be read).
  CProfileBuilder(QORGlobals* engine, uint32_t deviceClass, uint32_t colorSpace, uint32_t pcs,
                  uint32_t intent, const uint16_t* date = nullptr);

  // Files the object under each of its signatures and grows the size field. 'parm' beyond
  // 32 objects; 'bPro' when the profile would exceed 32 bits; errors of Size pass on.
  void AddTag(CProfileTag* tag);

  // Header in file order, tag count, table, then each object's bytes padded to 4.
  void Write(QORStream& stream);

  // A RAM memory profile of the written bytes (an equal live one may be returned), holding
  // one reference for the caller.
  QORProfile* MakeProfile();

  uint32_t TagObjectCount() const noexcept { return tagCount_; }

  // The building code may change header fields before writing; size is the running size.
  ProfileHeaderRecord header;

 private:
  QORGlobals* engine_;
  uint32_t tagCount_ = 0;
  CProfileTag* tags_[kMaxTags] = {};
};
