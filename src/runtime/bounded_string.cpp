#include "runtime/bounded_string.h"

namespace {

// Copies at most count bytes of src (stopping after its terminator) into size bytes.
int32_t CopyLimited(char* dest, size_t size, const char* src, size_t count) {
  size_t i = 0;
  for (; i < size; ++i) {
    if (i == count) {
      dest[i] = 0;
      return 0;
    }
    dest[i] = src[i];
    if (src[i] == 0) return 0;
  }
  dest[size - 1] = 0;
  return -2;
}

// True for a call without a source or without room; a destination with room becomes empty.
bool NoSourceOrRoom(char* dest, size_t size, const char* src) {
  if (src != nullptr && size != 0) return false;
  if (size != 0) dest[0] = 0;
  return true;
}

// Index of the terminator within the first size bytes, or size when there is none.
size_t FindEnd(const char* dest, size_t size) {
  size_t i = 0;
  while (i < size && dest[i] != 0) ++i;
  return i;
}

}  // namespace

int32_t BoundedStrCpy(char* dest, size_t size, const char* src) {
  if (dest == nullptr) return -1;
  if (NoSourceOrRoom(dest, size, src)) return -1;
  return CopyLimited(dest, size, src, SIZE_MAX);
}

int32_t BoundedStrCat(char* dest, size_t size, const char* src) {
  if (dest == nullptr) return size == 0 ? 0 : -1;
  if (NoSourceOrRoom(dest, size, src)) return -1;
  size_t end = FindEnd(dest, size);
  if (end == size) {
    dest[0] = 0;
    return -1;
  }
  return CopyLimited(dest + end, size - end, src, SIZE_MAX);
}

int32_t BoundedStrNCpy(char* dest, size_t size, const char* src, size_t count) {
  if (dest == nullptr) return (count == 0 && size == 0) ? 0 : -1;
  if (NoSourceOrRoom(dest, size, src)) return -1;
  if (count == 0) {
    dest[0] = 0;
    return 0;
  }
  return CopyLimited(dest, size, src, count);
}

int32_t BoundedStrNCat(char* dest, size_t size, const char* src, size_t count) {
  if (dest == nullptr) return (count == 0 && size == 0) ? 0 : -1;
  if (NoSourceOrRoom(dest, size, src)) return -1;
  size_t end = FindEnd(dest, size);
  if (end == size) {
    dest[0] = 0;
    return -1;
  }
  if (count == 0) return 0;
  return CopyLimited(dest + end, size - end, src, count);
}
