// Profile procedures that answer questions about one profile or compare two.

#include <cstddef>
#include <cstring>

#include "profile/profile_procs.h"
#include "profile/profile_procs_frame.h"
#include "profile/profile_procs_seams.h"
#include "profile/profile_query.h"

// ProfileColorants copies the whole record with memcpy, so size, position of the entries and
// capacity must agree between the host's struct and the engine's.
static_assert(sizeof(QORColorantRecord) == sizeof(ColorantRecord));
static_assert(offsetof(QORColorantRecord, entries) == offsetof(ColorantRecord, entries));
static_assert(QOR_MAX_COLORANTS == kMaxColorants);

namespace {

// 1 or 0: the answer about two profiles, 0 on an engine failure.
template <class Compare>
uint32_t PairAnswer(QORGlobals* engine, void* a, void* b, uint32_t* out, Compare&& compare) noexcept {
  // Both handles are checked before the lock is taken, so `compare` receives two valid profiles
  // and runs under the lock. A bad second handle fails the call just as a bad first one does.
  return OutProcedure(out, [&]() -> uint32_t {
    QORProfile* pa = ValidateProfile(a, engine);
    QORProfile* pb = ValidateProfile(b, engine);
    QOREngineLock hold(engine);
    return compare(pa, pb) ? 1 : 0;
  });
}

}  // namespace

uint32_t ProfileInputCapable(QORGlobals* engine, void* profile, uint32_t* outCapable) {
  return OutProcedure(outCapable, [&]() -> uint32_t {
    QORProfile* p = ValidateProfile(profile, engine);
    QOREngineLock hold(engine);
    return p->InputCapable() ? 1 : 0;
  });
}

uint32_t ProfileOutputCapable(QORGlobals* engine, void* profile, uint32_t* outCapable) {
  return OutProcedure(outCapable, [&]() -> uint32_t {
    QORProfile* p = ValidateProfile(profile, engine);
    QOREngineLock hold(engine);
    return p->OutputCapable() ? 1 : 0;
  });
}

uint32_t ProfileOverRange(QORGlobals* engine, void* profile, uint32_t* outCode) {
  return OutProcedure(outCode, [&] {
    QORProfile* p = ValidateProfile(profile, engine);
    QOREngineLock hold(engine);
    // Passed on as a code, not reduced to 1 or 0 as the capability answers are. A failure also
    // stores 0, so the return value must be checked first.
    return p->OverRangeCode();
  });
}

uint32_t ProfileColorants(QORGlobals* engine, void* profile, QORColorantRecord* outColorants) {
  if (outColorants == nullptr) return QOR_ERR_PARM;
  return Procedure(
      [&]() -> uint32_t {
        QORProfile* p = ValidateProfile(profile, engine);
        QOREngineLock hold(engine);
        // Built aside: a failure leaves the host's record as it was.
        ColorantRecord record{};
        // The record starts zeroed, so whatever Colorants does not fill reaches the host as zeros.
        p->Colorants(record);
        std::memcpy(outColorants, &record, sizeof record);
        return 0;
      },
      [] {});
}

uint32_t ProfilesEqual(QORGlobals* engine, void* a, void* b, uint32_t* outEqual) {
  return PairAnswer(engine, a, b, outEqual, ProfilesAreEqual);
}

uint32_t ProfilesEquivalent(QORGlobals* engine, void* a, void* b, uint32_t* outEquivalent) {
  // The two-argument worker shares this procedure's name, so it is passed under its seam name.
  // With both overloads visible, the bare name could not be given to PairAnswer, because its
  // Compare type could not be deduced.
  return PairAnswer(engine, a, b, outEquivalent, ProfilesAreEquivalent);
}
