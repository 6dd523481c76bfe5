#pragma once
// Unpack kernels: one packed layout each, into the chunk's float samples (pixel p at
// floats p * stride). Named by unpack kind; kinds 23..37 read 8-bit pixels through the
// descriptor's per-channel tables, kinds 38..64 compute.

#include <cstdint>

#include "kernels/pipeline_records.h"

// Dispatcher (slot 75): calls the kernel of the descriptor's kind; other kinds do nothing.
void UnpackSamples(const void* source, UnpackContext* context, uint32_t pixels, uint32_t stride,
                   const UnpackDescriptor* descriptor, uint8_t compact);

// 8-bit, through tables (slots 33..47).
void UnpackKernel23(const void*, UnpackContext*, uint32_t, uint32_t, const UnpackDescriptor*, uint8_t);  // 'g8k0'
void UnpackKernel24(const void*, UnpackContext*, uint32_t, uint32_t, const UnpackDescriptor*, uint8_t);  // '2clr'
void UnpackKernel25(const void*, UnpackContext*, uint32_t, uint32_t, const UnpackDescriptor*, uint8_t);  // 'prgb' (compacts)
void UnpackKernel26(const void*, UnpackContext*, uint32_t, uint32_t, const UnpackDescriptor*, uint8_t);  // 'cmyk', 'abcd'
void UnpackKernel27(const void*, UnpackContext*, uint32_t, uint32_t, const UnpackDescriptor*, uint8_t);  // '5clr'
void UnpackKernel28(const void*, UnpackContext*, uint32_t, uint32_t, const UnpackDescriptor*, uint8_t);
void UnpackKernel29(const void*, UnpackContext*, uint32_t, uint32_t, const UnpackDescriptor*, uint8_t);
void UnpackKernel30(const void*, UnpackContext*, uint32_t, uint32_t, const UnpackDescriptor*, uint8_t);
void UnpackKernel31(const void*, UnpackContext*, uint32_t, uint32_t, const UnpackDescriptor*, uint8_t);
void UnpackKernel32(const void*, UnpackContext*, uint32_t, uint32_t, const UnpackDescriptor*, uint8_t);
void UnpackKernel33(const void*, UnpackContext*, uint32_t, uint32_t, const UnpackDescriptor*, uint8_t);
void UnpackKernel34(const void*, UnpackContext*, uint32_t, uint32_t, const UnpackDescriptor*, uint8_t);
void UnpackKernel35(const void*, UnpackContext*, uint32_t, uint32_t, const UnpackDescriptor*, uint8_t);
void UnpackKernel36(const void*, UnpackContext*, uint32_t, uint32_t, const UnpackDescriptor*, uint8_t);
void UnpackKernel37(const void*, UnpackContext*, uint32_t, uint32_t, const UnpackDescriptor*, uint8_t);  // 'Fclr'

// 15-bit+1, 'PXYZ', float and colour records (slots 48..74).
void UnpackKernel38(const void*, UnpackContext*, uint32_t, uint32_t, uint8_t);  // 'G15K'
void UnpackKernel39(const void*, UnpackContext*, uint32_t, uint32_t, uint8_t);  // '2CLR'
void UnpackKernel40(const void*, UnpackContext*, uint32_t, uint32_t, uint8_t);  // 'PRGB' (compacts)
void UnpackKernel41(const void*, UnpackContext*, uint32_t, uint32_t, uint8_t);  // 'ABCD', '4CLR'
void UnpackKernel42(const void*, UnpackContext*, uint32_t, uint32_t, uint8_t);  // '5CLR'
void UnpackKernel43(const void*, UnpackContext*, uint32_t, uint32_t, uint8_t);
void UnpackKernel44(const void*, UnpackContext*, uint32_t, uint32_t, uint8_t);
void UnpackKernel45(const void*, UnpackContext*, uint32_t, uint32_t, uint8_t);
void UnpackKernel46(const void*, UnpackContext*, uint32_t, uint32_t, uint8_t);
void UnpackKernel47(const void*, UnpackContext*, uint32_t, uint32_t, uint8_t);
void UnpackKernel48(const void*, UnpackContext*, uint32_t, uint32_t, uint8_t);
void UnpackKernel49(const void*, UnpackContext*, uint32_t, uint32_t, uint8_t);
void UnpackKernel50(const void*, UnpackContext*, uint32_t, uint32_t, uint8_t);
void UnpackKernel51(const void*, UnpackContext*, uint32_t, uint32_t, uint8_t);
void UnpackKernel52(const void*, UnpackContext*, uint32_t, uint32_t, uint8_t);  // 'FCLR'
void UnpackKernel53(const void*, UnpackContext*, uint32_t, uint32_t, uint8_t);  // 'CMYK': ink from complement
void UnpackKernel54(const void*, UnpackContext*, uint32_t, uint32_t, uint8_t);  // 'PXYZ'
void UnpackKernel55(const void*, UnpackContext*, uint32_t, uint32_t, uint8_t);  // 'gfk0' clamped
void UnpackKernel56(const void*, UnpackContext*, uint32_t, uint32_t, uint8_t);  // 'fRGB' clamped
void UnpackKernel57(const void*, UnpackContext*, uint32_t, uint32_t, uint8_t);  // 'fXYZ' clamped
void UnpackKernel58(const void*, UnpackContext*, uint32_t, uint32_t, uint8_t);  // 'gfk0' over range
void UnpackKernel59(const void*, UnpackContext*, uint32_t, uint32_t, uint8_t);  // 'fRGB' over range
void UnpackKernel60(const void*, UnpackContext*, uint32_t, uint32_t, uint8_t);  // 'fXYZ' over range
void UnpackKernel61(const void*, UnpackContext*, uint32_t, uint32_t, uint8_t);  // gray record
void UnpackKernel62(const void*, UnpackContext*, uint32_t, uint32_t, uint8_t);  // 3-channel record
void UnpackKernel63(const void*, UnpackContext*, uint32_t, uint32_t, uint8_t);  // 4-channel record
void UnpackKernel64(const void*, UnpackContext*, uint32_t, uint32_t, uint8_t);  // Lab record

// SSE4.1 variants (x86-64), chosen by the kernel table for kinds 40, 54 and 56; stride 4
// only, kind 40 only when it does not compact (others take the scalar kernel).
void UnpackKernel40Sse41(const void*, UnpackContext*, uint32_t, uint32_t, uint8_t);
void UnpackKernel54Sse41(const void*, UnpackContext*, uint32_t, uint32_t, uint8_t);
void UnpackKernel56Sse41(const void*, UnpackContext*, uint32_t, uint32_t, uint8_t);
