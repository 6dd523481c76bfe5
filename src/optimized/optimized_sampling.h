#pragma once
// The transform a table class samples: the exact transform, or the exact transform joined to
// a conversion between the built-in flat XYZ and Lab D50 profiles, so that XYZ sides are
// sampled as Lab.

#include "optimized/optimized_paged_table.h"

class QORTransform;

// One reference for the caller; the exact transform itself with one more for kExact.
QORTransform* MakeSamplingTransform(QORTransform* exact, Sampling how);
