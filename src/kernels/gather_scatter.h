#pragma once
// Moving pixels between general (planar or strided) buffers and packed runs.

#include <cstdint>

#include "qor/buffers.h"

// Slot 145: rows x columns pixels of the descriptor's planes into packed pixels of packing.
// False, with nothing written, for a layout or flag combination the packing does not take.
bool GatherPixels(const BufferDescriptor* descriptor, void* destination, uint32_t packing,
                  uint32_t rows, uint32_t columns);

// Slot 146: packed pixels of packing into the descriptor's planes; false, nothing written,
// as for GatherPixels.
bool ScatterPixels(const void* source, uint32_t packing, const BufferDescriptor* descriptor,
                   uint32_t rows, uint32_t columns);
