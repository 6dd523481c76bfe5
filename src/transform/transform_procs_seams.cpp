// The engine-following wrappers are not part of this build: their procedures check their
// arguments in full and then answer 'nImp'. Optimizing with 'SetE' gives the plain
// optimized form until its wrapper exists.
#include "transform/transform_procs_seams.h"

#include "runtime/qor_exception.h"
#include "runtime/qor_ref.h"
#include "transform/qor_transform.h"

QORTransform* MakeBinaryWrapper(QORTransform*, QORProfile*, QORProfile*, uint32_t, uint8_t, uint32_t, uint32_t,
                                uint32_t) {
  ThrowQORError(QOR_ERR_NIMP);
}

QORTransform* MakeOptimizedWrapper(QORTransform* optimized, QORTransform*, uint8_t) { return Referenced(optimized); }
