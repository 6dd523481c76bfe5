/*
 * Stores a tag's signatures and writes its bytes through a stream.
 */
#include "profile/profile_tag.h"

#include "runtime/qor_stream.h"

CProfileTag::CProfileTag(uint32_t first, uint32_t second, uint32_t third) noexcept
    : signatureCount_(1), signatures_{first, FourCC("A2B0"), FourCC("A2B0")} {
  // Given signatures close up: with second 0 and third set, third lands at index 1 and the count
  // is 2.
  if (second != 0) signatures_[signatureCount_++] = second;
  if (third != 0) signatures_[signatureCount_++] = third;
}

void CProfileTag::WriteTypeHead(QORStream& stream, uint32_t type) {
  stream.WriteU32(type);
  stream.WriteU32(0);
}

void WriteTagToBuffer(CProfileTag& tag, uint8_t* buffer, uint32_t size) {
  QORPtrStream stream(1, buffer, size);
  tag.Write(stream);
}
