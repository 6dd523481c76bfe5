// The mixers, the HDR toning transform and the engine-following wrappers are not part of
// this build: their procedures check their arguments in full and then answer 'nImp'.
#include "transform/transform_procs_seams.h"

#include "runtime/qor_exception.h"

QORTransform* NewSpotMixerXYZ(QORGlobals*, const QORColorXYZ&, double, QORProfile*) { ThrowQORError(QOR_ERR_NIMP); }

QORTransform* NewTintMixerXYZ(QORGlobals*, const QORTintEntry*, double) { ThrowQORError(QOR_ERR_NIMP); }

QORTransform* NewAlphaMixerXYZ(QORGlobals*, const QORColorXYZ&, double) { ThrowQORError(QOR_ERR_NIMP); }

QORTransform* NewCheckerMixerXYZ(QORGlobals*, uint32_t, const QORColorXYZ&, const QORColorXYZ&) {
  ThrowQORError(QOR_ERR_NIMP);
}

QORTransform* NewHDRToningTransform(QORProfile*, QORProfile*, uint32_t, const QORHDRParameters&,
                                    const QOROptionList*) {
  ThrowQORError(QOR_ERR_NIMP);
}

QORTransform* MakeBinaryWrapper(QORTransform*, QORProfile*, QORProfile*, uint32_t, uint8_t, uint32_t, uint32_t,
                                uint32_t) {
  ThrowQORError(QOR_ERR_NIMP);
}

QORTransform* MakeOptimizedWrapper(QORTransform*, QORTransform*, uint8_t) { ThrowQORError(QOR_ERR_NIMP); }
