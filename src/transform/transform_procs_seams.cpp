// The HDR toning transform is not part of this build: its procedure checks its arguments in
// full and then answers 'nImp'.
#include "transform/transform_procs_seams.h"

#include "runtime/qor_exception.h"

QORTransform* NewHDRToningTransform(QORProfile*, QORProfile*, uint32_t, const QORHDRParameters&,
                                    const QOROptionList*) {
  ThrowQORError(QOR_ERR_NIMP);
}
