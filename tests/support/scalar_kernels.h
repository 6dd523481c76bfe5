#pragma once
// Switches every kernel slot to its scalar kernel (true) or back to the chosen variants.

#include "kernels/cpu_features.h"
#include "kernels/kernel_table.h"

inline void UseScalarKernels(bool scalar) {
  ForceScalarKernels(scalar);
  CopyKernelTable();
}
