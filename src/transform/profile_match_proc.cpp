/*
 * Validates both profile handles, then compares the profiles under the engine lock and reports 1
 * or 0.
 */
#include "transform/profile_match_proc.h"

#include "profile/profile_procs_frame.h"
#include "transform/sampled_comparison.h"

uint32_t ProfilesMatch(QORGlobals* engine, void* a, void* b, uint32_t* outMatch) {
  return OutProcedure(outMatch, [&]() -> uint32_t {
    QORProfile* pa = ValidateProfile(a, engine);
    QORProfile* pb = ValidateProfile(b, engine);
    QOREngineLock hold(engine);
    // Calls the two-profile overload, not itself.
    return ProfilesMatch(pa, pb) ? 1 : 0;
  });
}
