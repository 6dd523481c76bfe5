/*
 * Validates the engine or the handle, then holds the engine lock while it works on reference
 * counts, kept objects or leading words. The code from Procedure is returned, and when it is not 0
 * a non-null out pointer receives 0.
 */
#include "runtime/qor_pooled_procs.h"

#include "runtime/procedure_frame.h"
#include "runtime/qor_globals.h"

uint32_t ReferenceObject(QORGlobals* engine, void* object) {
  return Procedure([&] {
    QORPooled* pooled = ValidateObject(object, engine);
    QOREngineLock hold(engine);
    pooled->Reference();
  });
}

uint32_t UnReferenceObject(QORGlobals* engine, void* object) {
  return Procedure([&] {
    QORPooled* pooled = ValidateObject(object, engine);
    QOREngineLock hold(engine);
    // May destroy the object, which unlinks it from the engine's lists; the lock covers that, and
    // pooled must not be used afterwards.
    pooled->UnReference();
  });
}

uint32_t PurgeCaches(QORGlobals* engine, uint32_t bytes, uint32_t* outFreed) {
  uint32_t freed = 0;
  const uint32_t code = Procedure([&] {
    ValidateGlobals(engine);
    QOREngineLock hold(engine);
    const uint32_t limit = bytes == 0 ? UINT32_MAX : bytes;
    uint64_t total = 0;  // whole objects are unloaded: the last one may pass the limit
    while (total < limit) {
      const uint32_t n = QORPooled::PurgeOne(engine);
      // Unload keeps only objects of nonzero size, so 0 means none is left.
      if (n == 0) break;
      total += n;
    }
    freed = total > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
  });
  if (outFreed != nullptr) *outFreed = code == 0 ? freed : 0;
  return code;
}

uint32_t ProfileSize(QORGlobals* engine, void* object, uint32_t* outValue) {
  if (outValue == nullptr) return QOR_ERR_PARM;
  uint32_t value = 0;
  const uint32_t code = Procedure([&] {
    QORPooled* pooled = ValidateObject(object, engine);
    QOREngineLock hold(engine);
    value = pooled->LeadingWord();
  });
  *outValue = code == 0 ? value : 0;
  return code;
}
