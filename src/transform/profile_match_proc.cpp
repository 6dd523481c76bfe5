#include "transform/profile_match_proc.h"

#include "profile/profile_procs_frame.h"
#include "transform/sampled_comparison.h"

uint32_t ProfilesMatch(QORGlobals* engine, void* a, void* b, uint32_t* outMatch) {
  return ProfilePairProcedure(engine, a, b, outMatch, [](QORProfile* pa, QORProfile* pb) { return ProfilesMatch(pa, pb); });
}
