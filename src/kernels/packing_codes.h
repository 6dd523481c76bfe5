#pragma once
// Operations on packing codes and buffer descriptors.

#include <cstdint>

#include "qor/buffers.h"
#include "qor/packing.h"

// Pixel size of a packing code; -1 for a code that is not one.
int32_t BytesPerPixel(uint32_t code);

// The canonical code the kernels read for alias and record codes; others map to themselves.
uint32_t NormalizePackingCode(uint32_t code);

// The packed code of a descriptor: its own for the packed form, else the code its pixels are
// gathered into. Throws 'uPac' for a combination without one.
uint32_t DescriptorPackingCode(const BufferDescriptor& descriptor);

// Throws 'alig' when a plane of a general descriptor is misaligned for its sample size.
void CheckDescriptorAlignment(const BufferDescriptor& descriptor);

// The descriptor of the sub-rectangle at (row, column); width is the pixel count of a full
// row of a packed buffer. Offsets are computed in 64 bits.
void OffsetBufferDescriptor(BufferDescriptor& out, const BufferDescriptor& descriptor, uint32_t row,
                            uint32_t column, uint32_t width);
