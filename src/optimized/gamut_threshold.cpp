/*
 * Holds the override in thread-local storage, so nested scopes unwind like a stack, provided each
 * scope ends on the thread that opened it.
 */
#include "optimized/gamut_threshold.h"

#include "runtime/qor_globals.h"

namespace {

thread_local int tOverride = -1;  // -1: none

}  // namespace

uint8_t EffectiveGamutThreshold(QORGlobals* engine) noexcept {
  if (tOverride >= 0) return static_cast<uint8_t>(tOverride);
  return engine->GamutThreshold().load(std::memory_order_relaxed);
}

QORGradedGamutScope::QORGradedGamutScope() noexcept : previous_(tOverride) { tOverride = 0; }

QORGradedGamutScope::~QORGradedGamutScope() { tOverride = previous_; }
