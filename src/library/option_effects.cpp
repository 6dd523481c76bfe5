/*
 * Supplies the two callbacks that an engine's option block carries; both report a refusal by
 * throwing a QOR error code.
 */
#include "library/option_effects.h"

#include "kernels/kernel_table.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "transform/engine_list.h"

namespace {

void ChooseEngineKind(QORGlobals* engine, uint32_t kind) {
  uint32_t cmmId = 0;
  if (!EngineList(engine)->ValidateChoice(kind, cmmId)) ThrowQORError(QOR_ERR_UCMS);
}

void RecopyKernels(QORGlobals* engine) {
  // Refused while the engine has a transform on its list, so kernels are not exchanged under an
  // existing transform.
  if (*engine->ListHead(QORObjectList::kEngineTransforms) != nullptr) ThrowQORError(QOR_ERR_PARM);
  CopyKernelTable();
}

constexpr QOROptionEffects kEffects{&ChooseEngineKind, &RecopyKernels};

}  // namespace

const QOROptionEffects& LibraryOptionEffects() noexcept { return kEffects; }
