/*
 * Chooses the unpack kernel by the descriptor's kind: the kernel form that takes the descriptor is
 * tried first, then the plain one, and a kind with neither unpacks nothing.
 */
#include "kernels/kernel_table.h"
#include "kernels/unpack_kernels.h"

void UnpackSamples(const void* source, UnpackContext* context, uint32_t pixels, uint32_t stride,
                   const UnpackDescriptor* descriptor, uint8_t compact) {
  const QORKernelTable& table = KernelTable();
  const uint32_t kind = descriptor->kind;
  if (UnpackKernel8Fn fn = UnpackKernel8ForKind(table, kind)) {
    fn(source, context, pixels, stride, descriptor, compact);
  } else if (UnpackKernelFn fn = UnpackKernelForKind(table, kind)) {
    fn(source, context, pixels, stride, compact);
  }
}
