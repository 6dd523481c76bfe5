/*
 * Lets the builder write into a zeroed temporary buffer of the size its header states, then stamps
 * the ID, which must come last because it is computed from the finished bytes.
 */
#include "synthesis/identified_profile.h"

#include <cstring>

#include "profile/memory_profile.h"
#include "profile/profile_builder.h"
#include "profile/profile_id_digest.h"
#include "runtime/qor_stream.h"
#include "runtime/qor_work_buffers.h"

QORProfile* MakeIdentifiedProfile(QORGlobals* engine, CProfileBuilder& builder) {
  const uint32_t size = builder.header.size;
  QORTempBuffer bytes(engine, size);
  std::memset(bytes.Data(), 0, size);
  QORPtrStream stream(1, bytes.Data(), size);
  builder.Write(stream);
  WriteProfileID(bytes.Data(), size);
  return MakeRAMMemoryProfile(engine, bytes.Data(), size);
}
