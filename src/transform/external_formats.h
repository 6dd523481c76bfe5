#pragma once
// What the external CMMs are told about colours: the 16-byte colour record of each colour
// space, the colour type number of each record packing, and the bitmap format of a buffer
// descriptor that a CMM can take whole.

#include <cstdint>

#include "qor/buffers.h"

// 'CS01'..'CS13' of a colour space; 'null' for any other (also '2CLR').
uint32_t ExternalColorSpaceCode(uint32_t space);
// The colour type of a record packing; 'icmE' for any other packing.
uint32_t ExternalColorType(uint32_t packing);
// 0 when the descriptor has no bitmap format: it must be general, its planes one sample
// apart in channel order with equal column and row steps, and its encoding flags the
// format's own; only CMYK planes are inverted (all of them: the CMM takes ink amounts).
uint32_t ExternalBufferFormat(const BufferDescriptor& descriptor);
