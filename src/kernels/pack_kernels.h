#pragma once
// Pack kernels: the chunk's float samples into one packed layout each. Named by the layout
// they write (16: 16-bit words, Float, Record: 16-byte colour records), with their pack
// kinds 'A'..'X' in the comments; 'C' and 'Q' expand compacted runs while they write.

#include <cstdint>

#include "kernels/pipeline_records.h"

// Dispatcher (slot 100): calls the kernel of the descriptor's kind; other kinds do nothing.
void PackSamples(void* destination, const UnpackContext* context, uint32_t pixels, uint32_t stride,
                 const PackDescriptor* descriptor);

// The kernel form (the slot type of kernel_table.h).
using PackKernel = void(void* destination, const UnpackContext* context, uint32_t pixels, uint32_t stride);

PackKernel PackGray16;  // kind 'A' 'G15K'
PackKernel Pack2Color16;  // kind 'B' '2CLR'
PackKernel PackPRGB16;  // kind 'C' 'PRGB', 'PLAB', 'pABC'; expands runs
PackKernel Pack4Color16;  // kind 'D' 'ABCD', '4CLR'
PackKernel Pack5Color16;  // kind 'E' '5CLR'
PackKernel Pack6Color16;  // kind 'F' '6CLR'
PackKernel Pack7Color16;  // kind 'G' '7CLR'
PackKernel Pack8Color16;  // kind 'H' '8CLR'
PackKernel Pack9Color16;  // kind 'I' '9CLR'
PackKernel Pack10Color16;  // kind 'J' 'ACLR'
PackKernel Pack11Color16;  // kind 'K' 'BCLR'
PackKernel Pack12Color16;  // kind 'L' 'CCLR'
PackKernel Pack13Color16;  // kind 'M' 'DCLR'
PackKernel Pack14Color16;  // kind 'N' 'ECLR'
PackKernel Pack15Color16;  // kind 'O' 'FCLR'
PackKernel PackCMYKInk16;  // kind 'P' 'CMYK': the complement of the ink
PackKernel PackPXYZ16;  // kind 'Q' 'PXYZ'; expands runs
PackKernel PackGrayFloat;  // kind 'R' 'gfk0'
PackKernel PackRGBFloat;  // kind 'S' 'fRGB'
PackKernel PackXYZFloat;  // kind 'T' 'fXYZ'
PackKernel PackGrayRecord;  // kind 'U' gray record
PackKernel Pack3ColorRecord;  // kind 'V' 3-channel record
PackKernel Pack4ColorRecord;  // kind 'W' 4-channel record
PackKernel PackLabRecord;  // kind 'X' Lab record

// SSE4.1 variants (x86-64), chosen by the kernel table for 'C', 'P' and 'Q'; stride 4 only,
// 'C' and 'Q' only on chunks that were not compacted (others take the scalar kernel).
PackKernel PackPRGB16Sse41;
PackKernel PackCMYKInk16Sse41;
PackKernel PackPXYZ16Sse41;
