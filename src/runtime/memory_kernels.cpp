#include "runtime/memory_kernels.h"

#include <cstring>

#include "runtime/qor_exception.h"

void FillBytes(void* destination, uint64_t count, uint8_t value) {
  if (count != 0) std::memset(destination, value, static_cast<size_t>(count));
}

int32_t CheckedCopy(const void* source, void* destination, uint64_t destinationSize, uint64_t count) {
  constexpr int32_t kInvalid = 22;
  constexpr int32_t kRange = 34;
  if (count == 0) return 0;
  if (destination == nullptr) return kInvalid;
  if (source == nullptr) {
    std::memset(destination, 0, static_cast<size_t>(destinationSize));
    return kInvalid;
  }
  if (count > destinationSize) {
    std::memset(destination, 0, static_cast<size_t>(destinationSize));
    return kRange;
  }
  std::memmove(destination, source, static_cast<size_t>(count));
  return 0;
}

namespace {

void InvertInPlaceFrom(const unsigned char* s, unsigned char* d, size_t n) {
  // Byte head until the destination is word aligned, then words; source and destination
  // share their alignment modulo 4 here.
  while (n != 0 && (reinterpret_cast<uintptr_t>(d) & 3) != 0) {
    *d++ = static_cast<unsigned char>(~*s++);
    --n;
  }
  for (; n >= 4; n -= 4, s += 4, d += 4) {
    uint32_t w;
    std::memcpy(&w, s, 4);
    w = ~w;
    std::memcpy(d, &w, 4);
  }
  while (n != 0) {
    *d++ = static_cast<unsigned char>(~*s++);
    --n;
  }
}

}  // namespace

void CopyInverted(const void* source, void* destination, uint64_t count) {
  if (count == 0) return;
  auto* s = static_cast<const unsigned char*>(source);
  auto* d = static_cast<unsigned char*>(destination);
  const size_t n = static_cast<size_t>(count);
  const uintptr_t sa = reinterpret_cast<uintptr_t>(s);
  const uintptr_t da = reinterpret_cast<uintptr_t>(d);
  // A null pointer, a different alignment or a partial overlap goes through the bounded copy
  // first (which refuses nulls), then inverts in place.
  const bool overlap = s != d && sa < da + n && da < sa + n;
  if (s == nullptr || d == nullptr || ((sa ^ da) & 3) != 0 || overlap) {
    if (CheckedCopy(source, destination, count, count) != 0) ThrowQORError(QOR_ERR_PARM);
    s = d;
  }
  InvertInPlaceFrom(s, d, n);
}
