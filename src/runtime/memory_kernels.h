#pragma once
// Byte kernels every subsystem uses: the kernel table offers them in slots 0..2, and runtime
// code calls them directly.

#include <cstdint>

// Slot 0: sets count bytes to value.
void FillBytes(void* destination, uint64_t count, uint8_t value);

// Slot 1: bounded copy, regions may overlap. 0 when copied (or count 0); 22 for a null
// destination, or a null source (destination size bytes cleared); 34 when count exceeds the
// destination size (destination size bytes cleared). Callers turn non-zero into 'parm'.
int32_t CheckedCopy(const void* source, void* destination, uint64_t destinationSize, uint64_t count);

// Slot 2: writes the bitwise NOT of count source bytes. Throws 'parm' when its internal copy
// is refused.
void CopyInverted(const void* source, void* destination, uint64_t count);
