#pragma once
/* The test controls every CMM stand-in exports beside its entry points: failure switches,
   call counters, what the last calls received, and the bytes Little CMS holds allocated in the
   stand-in's own context (the measure its memory reservations are settled against). Tests
   reach them with dlsym on the same library the engine loads. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum StandInSwitch {
  kStandInFailOpen,       /* opening a profile fails */
  kStandInFailCreate,     /* creating a transform returns 0 */
  kStandInFailTranslate,  /* translating records fails */
  kStandInFailBitmap,     /* translating a bitmap fails */
  kStandInFailSelect,     /* selecting a CMM fails */
  kStandInHoldTranslate,  /* translations wait while it is set (counted in kStandInHeld) */
  kStandInSwitchCount
};

enum StandInCounter {
  kStandInOpens,
  kStandInCreates,
  kStandInDeletes,
  kStandInTranslates,
  kStandInBitmaps,
  kStandInSelects,
  kStandInLiveTransforms,
  kStandInHeld,
  kStandInCounterCount
};

typedef void (*StandInSetSwitchProc)(uint32_t which, uint32_t on);
typedef uint64_t (*StandInCountProc)(uint32_t which);
typedef int64_t (*StandInAllocatedBytesProc)(void);
typedef void (*StandInResetProc)(void);
/* The CMM last selected, the intents and the compensation flag of the last creation. */
typedef uint32_t (*StandInLastCMMProc)(void);
typedef void (*StandInLastIntentsProc)(uint32_t out[2]);
typedef uint32_t (*StandInLastCompensationProc)(void);

#ifdef __cplusplus
}
#endif
