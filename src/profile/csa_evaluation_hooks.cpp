/*
 * Forwards evaluations to an installed table of function pointers. Each call loads the table
 * afresh and raises QOR_ERR_NIMP if any of the three entries is null, even one it does not need.
 * The table is not copied, so it must stay alive while installed.
 */
#include "profile/csa_evaluation_hooks.h"

#include <atomic>

#include "runtime/qor_exception.h"

namespace {
std::atomic<const CSAEvaluationHooks*> gHooks{nullptr};

const CSAEvaluationHooks& Hooks() {
  const CSAEvaluationHooks* h = gHooks.load(std::memory_order_acquire);
  if (h == nullptr || h->evaluateDecode == nullptr || h->evaluateToXYZ == nullptr ||
      h->whiteY == nullptr)
    ThrowQORError(QOR_ERR_NIMP);
  return *h;
}
}  // namespace

void SetCSAEvaluationHooks(const CSAEvaluationHooks* hooks) noexcept {
  // Pairs with the acquire load in Hooks: a thread that sees the pointer also sees the entries
  // filled in before it.
  gHooks.store(hooks, std::memory_order_release);
}

double CallEvaluateCSADecode(const CSADecodeProc* proc, double min, double max, double x) {
  return Hooks().evaluateDecode(proc, min, max, x);
}

void CallEvaluateCSAToXYZ(const CSARecord* record, double xyz[3], uint8_t normalised, double in0,
                          double in1, double in2, double in3) {
  Hooks().evaluateToXYZ(record, xyz, normalised, in0, in1, in2, in3);
}

double CallCSAWhiteY(const CSARecord* record) { return Hooks().whiteY(record); }
