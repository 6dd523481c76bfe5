// Profile procedures that answer questions about one profile or compare two.

#include <cstddef>
#include <cstring>

#include "profile/profile_procs.h"
#include "profile/profile_procs_frame.h"
#include "profile/profile_procs_seams.h"
#include "profile/profile_query.h"

static_assert(sizeof(QORColorantRecord) == sizeof(ColorantRecord));
static_assert(offsetof(QORColorantRecord, entries) == offsetof(ColorantRecord, entries));
static_assert(QOR_MAX_COLORANTS == kMaxColorants);

uint32_t ProfileInputCapable(QORGlobals* engine, void* profile, uint32_t* outCapable) {
  return ProfileU32Procedure(engine, profile, outCapable, 0,
                             [](QORProfile* p) -> uint32_t { return p->InputCapable() ? 1 : 0; });
}

uint32_t ProfileOutputCapable(QORGlobals* engine, void* profile, uint32_t* outCapable) {
  return ProfileU32Procedure(engine, profile, outCapable, 0,
                             [](QORProfile* p) -> uint32_t { return p->OutputCapable() ? 1 : 0; });
}

uint32_t ProfileOverRange(QORGlobals* engine, void* profile, uint32_t* outCode) {
  return ProfileU32Procedure(engine, profile, outCode, 0, [](QORProfile* p) { return p->OverRangeCode(); });
}

uint32_t ProfileColorants(QORGlobals* engine, void* profile, QORColorantRecord* outColorants) {
  if (outColorants == nullptr) return QOR_ERR_PARM;
  return ProfileProcedure(
      [&]() -> uint32_t {
        QORProfile* p = ValidateProfile(profile, engine);
        QOREngineLock hold(engine);
        // Built aside: a failure leaves the host's record as it was.
        ColorantRecord record{};
        p->Colorants(record);
        std::memcpy(outColorants, &record, sizeof record);
        return 0;
      },
      [] {});
}

uint32_t ProfilesEqual(QORGlobals* engine, void* a, void* b, uint32_t* outEqual) {
  return ProfilePairProcedure(engine, a, b, outEqual, ProfilesAreEqual);
}

uint32_t ProfilesEquivalent(QORGlobals* engine, void* a, void* b, uint32_t* outEquivalent) {
  return ProfilePairProcedure(engine, a, b, outEquivalent, ProfilesAreEquivalent);
}
