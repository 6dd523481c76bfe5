/*
 * Computes a profile's identifier and stores it inside the same profile. The header is hashed from
 * a cleared copy, so the result does not depend on the ID already present, and stamping twice
 * gives the same bytes.
 */
#include "profile/profile_id_digest.h"

#include <cstring>

#include "profile/profile_header.h"
#include "runtime/md5.h"
#include "runtime/memory_kernels.h"
#include "runtime/qor_exception.h"

void ProfileIDHeaderCopy(const uint8_t header[128], uint8_t copy[128]) noexcept {
  std::memcpy(copy, header, kProfileHeaderSize);
  std::memset(copy + kProfileFlagsOffset, 0, 4);
  std::memset(copy + kProfileIntentOffset, 0, 4);
  std::memset(copy + kProfileIDOffset, 0, kProfileIDSize);
}

void WriteProfileID(uint8_t* buffer, uint32_t size) {
  if (!buffer || size < kProfileHeaderSize) ThrowQORError(QOR_ERR_PARM);
  uint8_t header[kProfileHeaderSize];
  ProfileIDHeaderCopy(buffer, header);
  QORMD5 md5;
  md5.Update(header, kProfileHeaderSize);
  // Continues the same digest after the header; a size of exactly 128 adds nothing here.
  md5.Update(buffer + kProfileHeaderSize, size - kProfileHeaderSize);
  if (CheckedCopy(md5.Final(), buffer + kProfileIDOffset, kProfileIDSize, kProfileIDSize) != 0)
    ThrowQORError(QOR_ERR_PARM);
}
