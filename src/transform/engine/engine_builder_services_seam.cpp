// Until the black-preserving transforms are part of this build, the hand-offs are refused
// and the builder keeps the plain transform.
#include "runtime/qor_exception.h"
#include "transform/engine/engine_builder_services.h"

QORTransform* MakeCMYKBlackPreservingTransform(QORTransform*, QORProfile*, QORProfile*, uint32_t, uint16_t, uint16_t,
                                               uint8_t, uint8_t) {
  ThrowQORError(QOR_ERR_NIMP);
}

QORTransform* MakeRGBToCMYKKOnlyTransform(QORTransform*, QORProfile*, QORProfile*, uint32_t) {
  ThrowQORError(QOR_ERR_NIMP);
}
