#pragma once
// The selection of an optimized class for an exact transform (IsOptimizable and
// NewOptimizedTransform, declared where the transforms call them) and its refinement for
// CMYK to XYZ.

#include "transform/optimized_services.h"

class QORTransform;

// True when a CMYK to XYZ transform maps one of the six CMY primaries and secondaries outside
// L* 0..100, a* and b* -128..128; false for any other transform. Passes on conversion failures.
bool CMYKPrimariesOutsideLab(QORTransform* transform);
