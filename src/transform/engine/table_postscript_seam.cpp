// The PostScript procedure text of a curve belongs to the PostScript writers; until they are
// part of this build, asking for it is refused.
#include "runtime/qor_exception.h"
#include "transform/engine/table_1d_step.h"

void WriteTablePostScriptProcedure(const ICCStep1DTable&, QOROutputBuffer&) { ThrowQORError(QOR_ERR_NIMP); }
