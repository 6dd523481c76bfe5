/*
 * Passes both requests on to the kernel table code, adding no locking here.
 */
#include "runtime/kernel_table_copy.h"

#include "kernels/kernel_table.h"

void CopyKernelTableOnce() { EnsureKernelTable(); }

void CopyKernelTableUnlocked() { CopyKernelTable(); }
