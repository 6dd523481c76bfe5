#pragma once
// A raw copy of one tag of another profile, re-encoded as 'desc' when a description of
// another text type is asked for as 'desc'. Building code adds only valid clones.

#include <cstdint>

#include "profile/profile_tag.h"

class QORGlobals;
class QORProfile;

class CCloneTag : public CProfileTag {
 public:
  // The source is not referenced: the building code keeps it alive until written.
  CCloneTag(QORProfile* source, uint32_t signature, uint32_t expectedType);
  ~CCloneTag() override;

  bool Valid() const noexcept { return valid_ != 0; }

  uint32_t Size() override { return size_; }
  void Write(QORStream& stream) override;

 private:
  void ReencodeAsDescription(uint32_t signature);

  QORGlobals* allocator_;
  QORProfile* source_;
  uint32_t size_ = 0;
  uint32_t offset_ = 0;
  uint8_t* owned_ = nullptr;
  uint32_t valid_ = 0;
};
