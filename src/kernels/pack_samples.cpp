/*
 * Picks the pack kernel from the shared table on each call and forwards the chunk arguments
 * unchanged.
 */
#include "kernels/kernel_table.h"
#include "kernels/pack_kernels.h"

void PackSamples(void* destination, const UnpackContext* context, uint32_t pixels, uint32_t stride,
                 const PackDescriptor* descriptor) {
  if (PackKernelFn fn = PackKernelForKind(KernelTable(), descriptor->kind)) fn(destination, context, pixels, stride);
}
