/*
 * Decides whether a kernel variant may be used, by combining a cached processor check with a
 * process-wide switch that forces scalar code.
 */
#include "kernels/cpu_features.h"

#include <atomic>

namespace {

std::atomic<bool> gForceScalar{false};

bool ProcessorRuns(CpuFeature f) {
#if defined(__x86_64__)
  // The processor is queried once, on the first call.
  static const bool sse41 = __builtin_cpu_supports("sse4.1");
  static const bool avx2 = __builtin_cpu_supports("avx2");
  switch (f) {
    case CpuFeature::kSse41: return sse41;
    case CpuFeature::kAvx2: return avx2;
  }
#endif
  (void)f;
  return false;
}

}  // namespace

bool CpuFeatureUsable(CpuFeature f) { return !gForceScalar.load(std::memory_order_relaxed) && ProcessorRuns(f); }

void ForceScalarKernels(bool scalar) { gForceScalar.store(scalar, std::memory_order_relaxed); }
