// The engine-following wrappers are not part of this build: their procedures check their
// arguments in full and then answer 'nImp'.
#include "transform/transform_procs_seams.h"

#include "runtime/qor_exception.h"

QORTransform* MakeBinaryWrapper(QORTransform*, QORProfile*, QORProfile*, uint32_t, uint8_t, uint32_t, uint32_t,
                                uint32_t) {
  ThrowQORError(QOR_ERR_NIMP);
}

QORTransform* MakeOptimizedWrapper(QORTransform*, QORTransform*, uint8_t) { ThrowQORError(QOR_ERR_NIMP); }
