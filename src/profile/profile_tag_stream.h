#pragma once
// A read-only stream over one tag of a profile, for the tag decoders. Reads go through the
// profile's ReadData and never leave the tag: past its end is 'bPro'.

#include "profile/qor_profile.h"
#include "runtime/qor_stream.h"

class QORProfileTagStream : public QORStream {
 public:
  QORProfileTagStream(QORProfile* profile, uint32_t tagOffset, uint32_t tagSize,
                      uint64_t position = 0) noexcept
      : QORStream(position, 1), profile_(profile), tagOffset_(tagOffset), tagSize_(tagSize) {}

  // 'bPro' when position + count overflows or passes the tag's size; the position then stays.
  void Read(uint64_t count, void* destination) override;

  uint32_t TagOffset() const noexcept { return tagOffset_; }
  uint32_t TagSize() const noexcept { return tagSize_; }

 private:
  QORProfile* profile_;
  uint32_t tagOffset_;
  uint32_t tagSize_;
};
