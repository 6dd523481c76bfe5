#pragma once
// Unpack kernels: one packed layout each, into the chunk's float samples (pixel p at
// floats p * stride). Named by the layout they read (8: bytes, 16: 16-bit words, Float,
// Record: 16-byte colour records), with their unpack kinds in the comments; kinds 23..37
// read 8-bit pixels through the descriptor's per-channel tables, kinds 38..64 compute.

#include <cstdint>

#include "kernels/pipeline_records.h"

// Dispatcher (slot 75): calls the kernel of the descriptor's kind; other kinds do nothing.
void UnpackSamples(const void* source, UnpackContext* context, uint32_t pixels, uint32_t stride,
                   const UnpackDescriptor* descriptor, uint8_t compact);

// The two kernel forms (the slot types of kernel_table.h).
using UnpackTableKernel = void(const void* source, UnpackContext* context, uint32_t pixels, uint32_t stride,
                               const UnpackDescriptor* descriptor, uint8_t compact);
using UnpackComputeKernel = void(const void* source, UnpackContext* context, uint32_t pixels, uint32_t stride,
                                 uint8_t compact);

// 8-bit, through tables (slots 33..47).
UnpackTableKernel UnpackGray8;  // kind 23 'g8k0'
UnpackTableKernel Unpack2Color8;  // kind 24 '2clr'
UnpackTableKernel UnpackPRGB8;  // kind 25 'prgb', 'plab', 'pabc'; compacts
UnpackTableKernel Unpack4Color8;  // kind 26 'cmyk', 'abcd', '4clr'
UnpackTableKernel Unpack5Color8;  // kind 27 '5clr'
UnpackTableKernel Unpack6Color8;  // kind 28 '6clr'
UnpackTableKernel Unpack7Color8;  // kind 29 '7clr'
UnpackTableKernel Unpack8Color8;  // kind 30 '8clr'
UnpackTableKernel Unpack9Color8;  // kind 31 '9clr'
UnpackTableKernel Unpack10Color8;  // kind 32 'Aclr'
UnpackTableKernel Unpack11Color8;  // kind 33 'Bclr'
UnpackTableKernel Unpack12Color8;  // kind 34 'Cclr'
UnpackTableKernel Unpack13Color8;  // kind 35 'Dclr'
UnpackTableKernel Unpack14Color8;  // kind 36 'Eclr'
UnpackTableKernel Unpack15Color8;  // kind 37 'Fclr'

// 15-bit+1, 'PXYZ', float and colour records (slots 48..74).
UnpackComputeKernel UnpackGray16;  // kind 38 'G15K'
UnpackComputeKernel Unpack2Color16;  // kind 39 '2CLR'
UnpackComputeKernel UnpackPRGB16;  // kind 40 'PRGB', 'PLAB', 'pABC'; compacts
UnpackComputeKernel Unpack4Color16;  // kind 41 'ABCD', '4CLR'
UnpackComputeKernel Unpack5Color16;  // kind 42 '5CLR'
UnpackComputeKernel Unpack6Color16;  // kind 43 '6CLR'
UnpackComputeKernel Unpack7Color16;  // kind 44 '7CLR'
UnpackComputeKernel Unpack8Color16;  // kind 45 '8CLR'
UnpackComputeKernel Unpack9Color16;  // kind 46 '9CLR'
UnpackComputeKernel Unpack10Color16;  // kind 47 'ACLR'
UnpackComputeKernel Unpack11Color16;  // kind 48 'BCLR'
UnpackComputeKernel Unpack12Color16;  // kind 49 'CCLR'
UnpackComputeKernel Unpack13Color16;  // kind 50 'DCLR'
UnpackComputeKernel Unpack14Color16;  // kind 51 'ECLR'
UnpackComputeKernel Unpack15Color16;  // kind 52 'FCLR'
UnpackComputeKernel UnpackCMYKInk16;  // kind 53 'CMYK': the ink from its complement
UnpackComputeKernel UnpackPXYZ16;  // kind 54 'PXYZ'
UnpackComputeKernel UnpackGrayFloatClamped;  // kind 55 'gfk0' clamped
UnpackComputeKernel UnpackRGBFloatClamped;  // kind 56 'fRGB' clamped
UnpackComputeKernel UnpackXYZFloatClamped;  // kind 57 'fXYZ' clamped
UnpackComputeKernel UnpackGrayFloat;  // kind 58 'gfk0' over range
UnpackComputeKernel UnpackRGBFloat;  // kind 59 'fRGB' over range
UnpackComputeKernel UnpackXYZFloat;  // kind 60 'fXYZ' over range
UnpackComputeKernel UnpackGrayRecord;  // kind 61 gray record
UnpackComputeKernel Unpack3ColorRecord;  // kind 62 3-channel record
UnpackComputeKernel Unpack4ColorRecord;  // kind 63 4-channel record
UnpackComputeKernel UnpackLabRecord;  // kind 64 Lab record

// SSE4.1 variants (x86-64), chosen by the kernel table for kinds 40, 54 and 56; stride 4
// only, kind 40 only when it does not compact (others take the scalar kernel).
UnpackComputeKernel UnpackPRGB16Sse41;
UnpackComputeKernel UnpackPXYZ16Sse41;
UnpackComputeKernel UnpackRGBFloatClampedSse41;
