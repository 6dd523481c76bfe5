#include "profile/profile_tag_stream.h"

#include "runtime/qor_exception.h"

void QORProfileTagStream::Read(uint64_t count, void* destination) {
  const uint64_t end = position_ + count;
  if (end < position_ || end > tagSize_) ThrowQORError(QOR_ERR_BPRO);
  // The tag lies inside the profile, so offset + end fits in 32 bits.
  if (count != 0) profile_->ReadData(uint32_t(tagOffset_ + position_), uint32_t(count), destination);
  position_ = end;
}
