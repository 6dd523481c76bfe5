// Stand-by definition of the bounded copy until the memory kernels define it;
// weak so that the kernels' own definition takes precedence.
#include "runtime/checked_copy.h"

#include <cstring>

__attribute__((weak)) int32_t CheckedCopy(const void* source, void* destination, uint64_t destinationSize,
                                          uint64_t count) {
  if (count == 0) return 0;
  if (destination == nullptr) return 22;
  if (source == nullptr) {
    std::memset(destination, 0, destinationSize);
    return 22;
  }
  if (count > destinationSize) {
    std::memset(destination, 0, destinationSize);
    return 34;
  }
  std::memmove(destination, source, count);
  return 0;
}
