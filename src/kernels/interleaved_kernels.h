#pragma once
// Unpack and pack kernels for hosts' packed three-channel layouts (three samples per pixel,
// no pad) and 8-bit CMYK, so that the engine's pipeline reads and writes them in place. Each
// gives bit for bit what staging through the transform's padded layout gives: the samples
// pass through the same integer conversions (the full-range and 15-bit+1 word rules, the
// 8-bit rounding of 15-bit+1 samples) that the gather, scatter and packing conversion apply.

#include <cstdint>

#include "kernels/pipeline_records.h"

// The forms of PipelineEnds (pipeline.h).
using InterleavedUnpackKernel = void(const void* source, UnpackContext* context, uint32_t pixels, uint32_t stride,
                                     const UnpackDescriptor* descriptor, uint8_t compact);
using InterleavedPackKernel = void(void* destination, const UnpackContext* context, uint32_t pixels,
                                   uint32_t stride, const PackDescriptor* descriptor);

// 8-bit RGB ('rgb ') through the descriptor's input tables, as 'prgb'; compacts.
InterleavedUnpackKernel UnpackInterleavedRGB8;
// 16-bit words, 15-bit+1 or full range (65535 = 1.0), as 'PRGB' after the gather; compacts.
InterleavedUnpackKernel UnpackInterleavedRGB16;
InterleavedUnpackKernel UnpackInterleavedRGB16Full;
// Floats, clamped to [0, 1] or kept bit for bit, as 'fRGB' kinds 56 and 59.
InterleavedUnpackKernel UnpackInterleavedRGBFloatClamped;
InterleavedUnpackKernel UnpackInterleavedRGBFloat;

// 8-bit RGB ('rgb ') and 8-bit CMYK ('cmyk', the complement of the ink): the 15-bit+1 sample
// of 'PRGB' or 'CMYK' rounded to 8 bits, without dither.
InterleavedPackKernel PackInterleavedRGB8;
InterleavedPackKernel PackInterleavedCMYK8;
// 16-bit words, 15-bit+1 or full range, as 'PRGB' before the scatter.
InterleavedPackKernel PackInterleavedRGB16;
InterleavedPackKernel PackInterleavedRGB16Full;
// Floats bit for bit, as 'fRGB'.
InterleavedPackKernel PackInterleavedRGBFloat;

// SSE4.1 variants (x86-64; stride 4, other strides take the scalar kernel).
InterleavedUnpackKernel UnpackInterleavedRGB16Sse41;
InterleavedUnpackKernel UnpackInterleavedRGB16FullSse41;
InterleavedUnpackKernel UnpackInterleavedRGBFloatClampedSse41;
InterleavedUnpackKernel UnpackInterleavedRGBFloatSse41;
InterleavedPackKernel PackInterleavedRGB8Sse41;
InterleavedPackKernel PackInterleavedCMYK8Sse41;
InterleavedPackKernel PackInterleavedRGB16Sse41;
InterleavedPackKernel PackInterleavedRGB16FullSse41;
InterleavedPackKernel PackInterleavedRGBFloatSse41;

// The kernels of one transform, chosen when its pipeline is built: the SSE4.1 variants where
// the processor has them and scalar kernels are not forced.
struct InterleavedKernels {
  InterleavedUnpackKernel* unpackRGB8;
  InterleavedUnpackKernel* unpackRGB16;
  InterleavedUnpackKernel* unpackRGB16Full;
  InterleavedUnpackKernel* unpackRGBFloatClamped;
  InterleavedUnpackKernel* unpackRGBFloat;
  InterleavedPackKernel* packRGB8;
  InterleavedPackKernel* packCMYK8;
  InterleavedPackKernel* packRGB16;
  InterleavedPackKernel* packRGB16Full;
  InterleavedPackKernel* packRGBFloat;
};
InterleavedKernels ChooseInterleavedKernels();
