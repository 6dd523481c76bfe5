#pragma once
// Removes steps that change nothing and folds neighbouring steps into one where the result
// is exactly representable; gray-input chains are then sampled into per-channel tables.

#include <cstdint>

#include "transform/engine/engine_step.h"

// Optimises in place; head may change and may become null.
void OptimizeStepChain(ICCEngineStep*& head, uint32_t inputSpace, uint32_t outputSpace, bool overRange,
                       bool grayToK);
// Deletes every identity step of the chain from first on; the new first step (or null).
ICCEngineStep* PruneIdentitySteps(ICCEngineStep* first) noexcept;
// Replaces the chain by one table per output channel (or one table and a copy when the
// outputs agree); on failure the old chain stays.
void CollapseGrayChain(ICCEngineStep*& head, uint32_t outputSpace);
