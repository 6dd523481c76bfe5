#pragma once
// What the transforms ask of the optimized forms: whether one can stand in for a transform,
// and the replacement itself. Declared here, where it is called; the optimized layer above
// implements it (optimized/optimized_selection.cpp).

#include <cstdint>

class QORGlobals;
class QORTransform;

// True when an optimized class can stand in for the transform; passes on the failures of the
// questions it asks (a decomposition, the CMYK to XYZ primaries' conversion).
bool IsOptimizable(QORTransform* transform);
// The optimized replacement with one reference; the transform itself with one more
// reference when no optimized class fits.
QORTransform* NewOptimizedTransform(QORTransform* transform, uint8_t level);
// The float-input replacement of a concatenation of two 'RGB ' to 'RGB ' parts of which only
// the first is over-range, with one reference; throws on failure.
QORTransform* NewOptimizedRGBtoRGBOverRangeConcat(QORGlobals* engine, QORTransform* first, QORTransform* second,
                                                  uint8_t level);
