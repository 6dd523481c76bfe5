#pragma once
// Zero-terminated byte strings into fixed buffers; size counts the terminator.
// Results: 0 done, -1 invalid argument, -2 truncated.

#include <cstddef>
#include <cstdint>

int32_t BoundedStrCpy(char* dest, size_t size, const char* src);
int32_t BoundedStrCat(char* dest, size_t size, const char* src);
int32_t BoundedStrNCpy(char* dest, size_t size, const char* src, size_t count);
int32_t BoundedStrNCat(char* dest, size_t size, const char* src, size_t count);
