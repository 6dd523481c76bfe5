// Adding and removing one tag: new profiles in engine memory.

#include "profile/engine_buffer.h"
#include "profile/memory_profile.h"
#include "profile/profile_id_digest.h"
#include "profile/qor_profile.h"
#include "profile/tag_edit_layout.h"
#include "runtime/profile_id.h"
#include "runtime/qor_exception.h"

namespace {

// An edited profile carries a fresh ID unless it is older than version 3 and has none.
void StampIDAfterEdit(uint8_t* bytes, uint32_t size) {
  // The version is big-endian in the file, so its first byte is the major version and can be
  // tested without decoding. Both conditions must hold: a version 2 profile that already has an ID
  // gets a new one, since the old ID no longer fits the edited bytes.
  if (bytes[kProfileVersionOffset] < 3 && IsNullProfileID(bytes + kProfileIDOffset)) return;
  WriteProfileID(bytes, size);
}

}  // namespace

QORProfile* QORProfile::AddTag(QORProfile* source, uint32_t signature, uint32_t size,
                               const uint8_t* data) {
  // Null data is accepted with size 0, where there are no bytes to copy.
  if (size && !data) ThrowQORError(QOR_ERR_PARM);
  QORGlobals* engine = source->Engine();
  const uint32_t sourceSize = source->Size();
  const uint32_t newSize = AddedTagProfileSize(sourceSize, size);
  EngineBuffer out(engine, newSize);
  {
    ProfileDataLock bytes(source, 0, sourceSize);
    LayOutAddedTag(bytes.Pointer(), sourceSize, source->directory_, source->tagCount_, signature,
                   size, data, out.Data(), newSize);
  }
  // The digest covers the whole new layout, so this comes after the last change to the bytes and
  // before the profile is made from them.
  StampIDAfterEdit(out.Data(), newSize);
  return MakeRAMMemoryProfile(engine, out.Data(), newSize);
}

QORProfile* QORProfile::RemoveTag(QORProfile* source, uint32_t signature) {
  QORGlobals* engine = source->Engine();
  const uint32_t sourceSize = source->Size();
  // The plan comes first because its newSize sizes the buffer; the same plan then drives the
  // layout, so the two agree.
  const TagRemovalPlan plan = PlanTagRemoval(sourceSize, source->directory_, source->tagCount_, signature);
  EngineBuffer out(engine, plan.newSize);
  {
    ProfileDataLock bytes(source, 0, sourceSize);
    LayOutRemovedTag(bytes.Pointer(), sourceSize, source->directory_, source->tagCount_, signature,
                     plan, out.Data(), plan.newSize);
  }
  StampIDAfterEdit(out.Data(), plan.newSize);
  return MakeRAMMemoryProfile(engine, out.Data(), plan.newSize);
}
