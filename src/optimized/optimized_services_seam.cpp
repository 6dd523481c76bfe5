// No optimized classes in this build: nothing can stand in for a transform, and every
// request for a replacement gives the transform back.
#include "transform/optimized_services.h"

#include "transform/qor_transform.h"

bool IsOptimizable(QORTransform*) { return false; }

QORTransform* NewOptimizedTransform(QORTransform* transform, uint8_t) {
  transform->Reference();
  return transform;
}
