// The decomposition classes, the over-range forms and the standard Lab to XYZ form are not in
// this build yet: each constructor hands the exact transform back with one more reference,
// no Lab to XYZ transform counts as the standard formula, and concatenations with an
// over-range first part are optimized part by part.
#include "optimized/optimized_classes.h"
#include "runtime/qor_ref.h"
#include "transform/optimized_services.h"

QORTransform* NewOptimizedMatrixRGBtoRGB(QORTransform* exact, const QORCurvesMatrixCurvesBlock&) {
  return Referenced(exact);
}
QORTransform* NewOptimizedMatrixRGBtoXYZ(QORTransform* exact, const QORCurvesMatrixBlock&) { return Referenced(exact); }
QORTransform* NewOptimizedXYZtoMatrixRGB(QORTransform* exact, const QORMatrixCurvesBlock&) { return Referenced(exact); }
QORTransform* NewOptimizedMatrixRGBtoRGBOverRange(QORTransform* exact, const QORFloatCurvesMatrixCurvesBlock&) {
  return Referenced(exact);
}
QORTransform* NewOptimizedRGBtoRGBOverRange(QORTransform* exact, uint8_t) { return Referenced(exact); }
QORTransform* NewStandardLabToXYZ(QORTransform* exact) { return Referenced(exact); }
bool IsStandardLabToXYZ(QORTransform*) { return false; }

QORTransform* NewOptimizedRGBtoRGBOverRangeConcat(QORGlobals*, QORTransform*, QORTransform*, uint8_t) {
  return nullptr;
}
