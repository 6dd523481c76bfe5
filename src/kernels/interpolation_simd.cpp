// Run-time choice of the AVX2 interpolation variants.

#include "kernels/interpolation_simd.h"

bool HaveInterpolationAVX2() {
#if defined(__x86_64__)
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
#else
  return false;
#endif
}
