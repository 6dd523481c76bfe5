#pragma once
// The engine's option block: every setting addressed by a four-character code. The engine
// holds one; calls that take an option list overlay the list on a copy of it.

#include <cstdint>

#include "qor/options.h"
#include "runtime/qor_transform_flags.h"

class QORGlobals;

// What setting 'CMS ' and 'pOpt' does beyond the block: the engine list and the kernel table
// sit above this layer, so the library hands these in when it creates an engine.
struct QOROptionEffects {
  // 'CMS ': raises 'uCMS' when no engine of the kind is available.
  void (*chooseEngineKind)(QORGlobals* engine, uint32_t kind);
  // 'pOpt': copies the kernel table again ('parm' while ICC engine transforms exist).
  void (*recopyKernels)(QORGlobals* engine);
};

struct QOROptions {
  uint16_t lang = 0x656E;  // 'en'
  uint16_t ctry = 0x5553;  // 'US'
  uint8_t kptc = 0;
  QORTransformFlags flags{0, 0, 0, 0, 0, 0, 0, 1};  // 'RLE ' on
  uint8_t dth8 = 0;
  uint8_t rstd = 0;
  uint32_t optL = 0;
  uint32_t cms = 0;
  uint32_t cmm = 0;
  uint8_t setE = 0;
  uint32_t lcl = 0x80000;
  uint32_t stfc = 0x514F5220;  // 'QOR '
  uint8_t minV = 2;
  uint8_t maxV = 4;
  uint8_t impp = 0;
  uint8_t vMon = 1;
  uint8_t xCMM = 0;
  uint8_t ghqo = 0;
  uint8_t gftf = 0;
  uint32_t lpo = 0;
  uint32_t lto = 0;

  // The value of a code; 'uOpt' for codes the block does not hold (also 'aLev', 'pOpt').
  uint32_t Get(uint32_t code) const;
  // Stores a value by the code's rule ('parm', 'uCMS', 'uOpt'); a refused value leaves the
  // block unchanged. The engine is the owner of the block, also for a per-call copy: the
  // side effects ('CMS ', 'minV', 'maxV', 'pOpt') act on it; 'CMS ' and 'pOpt' go through the
  // engine's QOROptionEffects ('nImp' for an engine made without them).
  void Set(QORGlobals* engine, uint32_t code, uint32_t value);
  // Each entry in order; 'uOpt' entries are skipped, any other failure stops the list and
  // is passed on. Null does nothing.
  void SetList(QORGlobals* engine, const QOROptionList* list);
};
static_assert(sizeof(QOROptions) == 56, "the option block is copied whole");
