#pragma once
// The instruction sets that kernel variants are built for, and the one switch that keeps
// every variant out. Variants are chosen when the kernel table is filled and when a step
// record is built, never while pixels run; every variant gives its scalar kernel's bits.

#include <cstdint>

enum class CpuFeature : uint8_t {
  kSse41,
  kAvx2,
};

// True when the processor runs f and scalar kernels are not forced.
bool CpuFeatureUsable(CpuFeature f);

// Tests compare both forms, benchmarks measure either. Choices already made stay as they are:
// refill the kernel table (CopyKernelTable) and rebuild step records after switching.
void ForceScalarKernels(bool scalar);
