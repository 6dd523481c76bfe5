// Until the table classes land: the RGB to RGB table form is the exact transform itself.

#include "optimized/optimized_classes.h"

QORTransform* NewOptimizedRGBtoRGB(QORTransform* exact, uint8_t) {
  exact->Reference();
  return exact;
}
