#pragma once
// Packing conversion (kernel slot 144): a run of packed pixels of one packing code into the
// same run in another, with rounding or, where samples are reduced to 8 bits and the caller
// asks for it, dithering. Conversions between packings of one pixel size read each pixel
// before writing it, so they also run in place.

#include <cstdint>

struct QORApplyContext;

// Slot 144. False when no conversion exists between the two codes. Throws 'parm' when a copy
// is refused and 'stkF' when the staging area finds too little stack.
bool ConvertPacking(const void* source, void* destination, uint32_t count, uint32_t sourcePacking,
                    uint32_t destinationPacking, uint32_t dither, QORApplyContext* context);

// One of the direct pairs, or false without touching the destination.
bool ConvertPackingDirect(const void* source, void* destination, uint32_t count, uint32_t sourcePacking,
                          uint32_t destinationPacking, bool dither, QORApplyContext* context);

// Source -> intermediate -> destination, chunk by chunk through an 8 KB stack staging area.
bool ConvertPackingVia(const void* source, void* destination, uint32_t count, uint32_t sourcePacking,
                       uint32_t intermediatePacking, uint32_t destinationPacking, uint32_t dither,
                       QORApplyContext* context);

// (b0, b1, b2) -> (0, b0, b1, b2) and back.
void Expand3To4Bytes(const void* source, void* destination, uint32_t count);
void Compact4To3Bytes(const void* source, void* destination, uint32_t count);
