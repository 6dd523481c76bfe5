#pragma once
// The kernel dispatch table: 181 entry points in fixed slots. Callers never call a kernel
// directly; they go through the writable instance, which EnsureKernelTable fills once per
// process from the constant defaults (the scalar kernels), taking for each slot the vector
// variant the processor runs. Slot numbers are part of the interface between subsystems:
// never reorder the fields.
//
// Each kernel group declares its functions in its own header with exactly the slot types
// below; kernel_table.cpp includes those headers and fills the default instance. Code that
// calls through the table (tests included) must have called EnsureKernelTable() first.

#include <cstddef>
#include <cstdint>

#include "kernels/float_sample_buffer.h"
#include "kernels/pipeline_records.h"
#include "qor/buffers.h"

struct QORApplyContext;  // context of one apply; its first u32 is the dither state

// Slots 0..2 and 101..103: memory kernels and the pipeline.
using FillBytesFn = void (*)(void* destination, uint64_t count, uint8_t value);
using CheckedCopyFn = int32_t (*)(const void* source, void* destination, uint64_t destinationSize,
                                  uint64_t count);
using CopyInvertedFn = void (*)(const void* source, void* destination, uint64_t count);
using CompactRunsFn = uint32_t (*)(float* samples, uint8_t* runCounts, uint32_t count, uint32_t stride);
using ExpandRunsFn = void (*)(float* samples, const uint8_t* runCounts, uint32_t runs, uint32_t count,
                              uint32_t stride);
using ApplyStepPipelineFn = void (*)(const void* source, void* destination, uint32_t count,
                                     uint32_t capacity, uint32_t sourceBitsPerPixel,
                                     uint32_t destinationBitsPerPixel, const UnpackDescriptor* unpack,
                                     const StepListNode* steps, const PackDescriptor* pack,
                                     uint8_t compact);

// Step kernels: (samples, pixels, stride, parameter block), in place.
using StepMatrixKernelFn = void (*)(float* samples, uint32_t pixels, uint32_t stride,
                                    const StepMatrixBlock* block);
using StepMatrix3x3KernelFn = void (*)(float* samples, uint32_t pixels, uint32_t stride,
                                       const StepMatrix3x3Block* block);
using StepVector3KernelFn = void (*)(float* samples, uint32_t pixels, uint32_t stride,
                                     const StepVector3Block* block);
// Kinds 6 and 7 and ApplyStep receive the whole record.
using StepRecordKernelFn = void (*)(float* samples, uint32_t pixels, uint32_t stride,
                                    const StepRecord* record);
using StepSmallTableKernelFn = void (*)(float* samples, uint32_t pixels, uint32_t stride,
                                        const StepSmallTableBlock* block);
using StepLargeTableKernelFn = void (*)(float* samples, uint32_t pixels, uint32_t stride,
                                        const StepLargeTableBlock* block);
using StepCopyChannelKernelFn = void (*)(float* samples, uint32_t pixels, uint32_t stride,
                                         const StepCopyChannelBlock* block);
using StepSegmentedCurveKernelFn = void (*)(float* samples, uint32_t pixels, uint32_t stride,
                                            const StepSegmentedCurveBlock* block);
using StepMatrixMxNKernelFn = void (*)(float* samples, uint32_t pixels, uint32_t stride,
                                       const StepMatrixMxNBlock* block);

// Unpack and pack kernels.
using UnpackKernel8Fn = void (*)(const void* source, UnpackContext* context, uint32_t pixels,
                                 uint32_t stride, const UnpackDescriptor* descriptor, uint8_t compact);
using UnpackKernelFn = void (*)(const void* source, UnpackContext* context, uint32_t pixels,
                                uint32_t stride, uint8_t compact);
using UnpackSamplesFn = UnpackKernel8Fn;
using PackKernelFn = void (*)(void* destination, const UnpackContext* context, uint32_t pixels,
                              uint32_t stride);
using PackSamplesFn = void (*)(void* destination, const UnpackContext* context, uint32_t pixels,
                               uint32_t stride, const PackDescriptor* descriptor);

// Pair conversion kernels (slots 104..143).
using ConvertPairFn = void (*)(const void* source, void* destination, uint32_t count);
using ConvertPairDitherFn = void (*)(const void* source, void* destination, uint32_t count,
                                     uint32_t* ditherState);
struct ConvertPairSlots {
  ConvertPairDitherFn dithered;  // even slot
  ConvertPairFn rounded;         // odd slot
};

// Packing conversion, gather and scatter.
using ConvertPackingFn = bool (*)(const void* source, void* destination, uint32_t count,
                                  uint32_t sourcePacking, uint32_t destinationPacking,
                                  uint32_t dither, QORApplyContext* context);
using GatherPixelsFn = bool (*)(const BufferDescriptor* descriptor, void* destination,
                                uint32_t packing, uint32_t rows, uint32_t columns);
using ScatterPixelsFn = bool (*)(const void* source, uint32_t packing,
                                 const BufferDescriptor* descriptor, uint32_t rows, uint32_t columns);

// Optimized-transform kernels (slots 147..175): the table block belongs to the calling class.
using OptimizedKernelFn = void (*)(const void* source, void* destination, uint32_t count,
                                   const void* tableBlock);
using GamutKernelFn = void (*)(const void* source, void* destination, uint32_t count,
                               const void* tableBlock, int32_t threshold);

// Mixer kernels (slots 176..180) on 'PXYZ' images in place; colours are one 'PXYZ' pixel.
using SpotMixKernel8Fn = void (*)(const uint8_t* mask, uint16_t* image, uint32_t count,
                                  const uint16_t* colour, uint16_t opacity, const uint16_t* ramp);
using SpotMixKernel15Fn = void (*)(const uint16_t* mask, uint16_t* image, uint32_t count,
                                   const uint16_t* colour, uint16_t opacity, const uint16_t* ramp);
using TintMixKernelFn = void (*)(const uint8_t* mask, uint16_t* image, uint32_t count,
                                 const uint16_t* tintTable, uint16_t opacity);
using AlphaMixKernelFn = void (*)(const uint8_t* mask, uint16_t* image, uint32_t count,
                                  const uint16_t* colour, const uint16_t* weights);
using CheckerMixKernelFn = void (*)(const uint8_t* alpha, uint16_t* image, int32_t rows,
                                    int32_t columns, uint32_t firstRow, uint32_t firstColumn,
                                    uint32_t checkerMask, const uint16_t* colour1,
                                    const uint16_t* colour2);

struct QORKernelTable {
  FillBytesFn FillBytes;                                   // 0
  CheckedCopyFn CheckedCopy;                               // 1
  CopyInvertedFn CopyInverted;                             // 2
  StepMatrixKernelFn StepMatrixOffset;                     // 3  kind 8
  StepMatrixKernelFn StepMatrixOffsetClamp;                // 4  kind 1
  StepMatrix3x3KernelFn StepMatrixClamp;                   // 5  kind 2
  StepVector3KernelFn StepScaleClamp;                      // 6  kind 3
  StepVector3KernelFn StepOneToThree;                      // 7  kind 4
  StepVector3KernelFn StepWeightedSum;                     // 8  kind 5
  StepRecordKernelFn StepXYZToLinearLab;                   // 9  kind 6
  StepRecordKernelFn StepLinearLabToXYZ;                   // 10 kind 7
  StepSmallTableKernelFn StepCurve;                        // 11 kind 9
  StepSmallTableKernelFn StepGamma;                        // 12 kind 10
  StepSmallTableKernelFn StepSquareRoot;                   // 13 kind 11
  StepSmallTableKernelFn StepParametric;                   // 14 kind 12
  StepSmallTableKernelFn StepParametricLinear;             // 15 kind 13
  StepSmallTableKernelFn StepCurvePower;                   // 16 kind 14
  StepLargeTableKernelFn StepTable;                        // 17 kind 15
  StepLargeTableKernelFn StepTablePower;                   // 18 kind 16
  CLUTKernelFn InterpolateTrilinear3;                      // 19 outputs other than 3 and 4
  CLUTKernelFn InterpolateTrilinear3Out3;                  // 20 same kernel, 3 outputs
  CLUTKernelFn InterpolateTrilinear3to4;                   // 21
  CLUTKernelFn InterpolateTetrahedral3;                    // 22 outputs other than 3
  CLUTKernelFn InterpolateTetrahedral3Out3;                // 23 same kernel, 3 outputs
  CLUTKernelFn InterpolateQuadrilinear4;                   // 24 outputs other than 3
  CLUTKernelFn InterpolateQuadrilinear4Out3;               // 25 same kernel, 3 outputs
  CLUTKernelFn InterpolateN;                               // 26
  CLUTKernelFn ClampAndInterpolateCLUT;                    // 27 kind 18
  CLUTKernelFn InterpolateCLUT;                            // 28 kind 17
  StepCopyChannelKernelFn StepCopyChannel0;                // 29 kind 22
  StepSegmentedCurveKernelFn StepSegmentedCurve;           // 30 kind 20
  StepMatrixMxNKernelFn StepMatrixMxN;                     // 31 kind 19
  StepRecordKernelFn ApplyStep;                            // 32
  UnpackKernel8Fn UnpackKernels8[15];                      // 33..47  kinds 23..37
  UnpackKernelFn UnpackKernels[27];                        // 48..74  kinds 38..64 (slot order)
  UnpackSamplesFn UnpackSamples;                           // 75
  PackKernelFn PackKernels[24];                            // 76..99  kinds 'A'..'X' (slot order)
  PackSamplesFn PackSamples;                               // 100
  CompactRunsFn CompactRuns;                               // 101
  ExpandRunsFn ExpandRuns;                                 // 102
  ApplyStepPipelineFn ApplyStepPipeline;                   // 103
  ConvertPairSlots ConvertPairKernels[17];                 // 104..137 (index = (slot - 104) / 2)
  ConvertPairFn ConvertRGB8ToRGB16;                        // 138 'prgb' -> 'PRGB'
  ConvertPairDitherFn ConvertFloatRGBToRGB8Dither;         // 139 'fRGB' -> 'prgb', dithered
  ConvertPairFn ConvertFloatRGBToRGB8;                     // 140 'fRGB' -> 'prgb', rounded
  ConvertPairFn ConvertFloatRGBToRGB16;                    // 141 'fRGB' -> 'PRGB'
  ConvertPairFn ConvertRGB8ToFloatRGB;                     // 142 'prgb' -> 'fRGB'
  ConvertPairFn ConvertRGB16ToFloatRGB;                    // 143 'PRGB' -> 'fRGB'
  ConvertPackingFn ConvertPacking;                         // 144
  GatherPixelsFn GatherPixels;                             // 145
  ScatterPixelsFn ScatterPixels;                           // 146
  OptimizedKernelFn XYZtoMatrixRGBKernel;                  // 147
  OptimizedKernelFn MatrixRGBtoXYZKernel;                  // 148
  OptimizedKernelFn MatrixRGBtoRGBKernel;                  // 149
  OptimizedKernelFn LabToRGBKernel;                        // 150
  OptimizedKernelFn LabToRGBTetraKernel;                   // 151
  OptimizedKernelFn XYZtoRGBKernel;                        // 152
  OptimizedKernelFn XYZtoRGBTetraKernel;                   // 153
  OptimizedKernelFn RGBtoLabKernel;                        // 154
  OptimizedKernelFn RGBtoXYZKernel;                        // 155
  OptimizedKernelFn RGBtoXYZTetraKernel;                   // 156
  OptimizedKernelFn RGBtoRGBKernel;                        // 157
  OptimizedKernelFn RGBtoRGBOverRangeKernel;               // 158
  OptimizedKernelFn RGBtoRGBTetraKernel;                   // 159
  OptimizedKernelFn RGBtoRGBOverRangeTetraKernel;          // 160
  OptimizedKernelFn RGBtoGrayKernel;                       // 161
  OptimizedKernelFn LabToLabKernel;                        // 162
  OptimizedKernelFn LabToXYZKernel;                        // 163
  OptimizedKernelFn StandardLabToXYZKernel;                // 164
  OptimizedKernelFn CMYKtoLabKernel;                       // 165
  OptimizedKernelFn CMYKtoXYZKernel;                       // 166
  OptimizedKernelFn CMYKtoXYZSimplexKernel;                // 167
  OptimizedKernelFn CMYKtoRGBKernel;                       // 168
  OptimizedKernelFn CMYKtoRGBSimplexKernel;                // 169
  OptimizedKernelFn RGBtoCMYKKernel;                       // 170
  OptimizedKernelFn CMYKtoCMYKKernel;                      // 171
  OptimizedKernelFn XYZtoCMYKKernel;                       // 172
  GamutKernelFn LabGamutKernel;                            // 173
  GamutKernelFn RGBGamutKernel;                            // 174
  GamutKernelFn CMYKGamutKernel;                           // 175
  SpotMixKernel8Fn SpotMixKernel8;                         // 176
  SpotMixKernel15Fn SpotMixKernel15;                       // 177
  TintMixKernelFn TintMixKernel;                           // 178
  AlphaMixKernelFn AlphaMixKernel;                         // 179
  CheckerMixKernelFn CheckerMixKernel;                     // 180
};

inline constexpr uint32_t kKernelSlotCount = 181;

// Slots reached by callers outside the kernels, and the bases of the families.
enum KernelSlot : uint32_t {
  kSlotFillBytes = 0,
  kSlotCheckedCopy = 1,
  kSlotCopyInverted = 2,
  kSlotApplyStep = 32,
  kSlotUnpack8First = 33,
  kSlotUnpackFirst = 48,
  kSlotUnpackSamples = 75,
  kSlotPackFirst = 76,
  kSlotPackSamples = 100,
  kSlotCompactRuns = 101,
  kSlotExpandRuns = 102,
  kSlotApplyStepPipeline = 103,
  kSlotConvertPairFirst = 104,
  kSlotConvertFloatRGBToRGB8 = 140,
  kSlotConvertRGB8ToFloatRGB = 142,
  kSlotConvertPacking = 144,
  kSlotGatherPixels = 145,
  kSlotScatterPixels = 146,
  kSlotOptimizedFirst = 147,
  kSlotMixerFirst = 176,
};

#define QOR_KERNEL_SLOT(field, slot) \
  static_assert(offsetof(QORKernelTable, field) == (slot) * sizeof(void*), "kernel slot " #field)
QOR_KERNEL_SLOT(CheckedCopy, 1);
QOR_KERNEL_SLOT(StepTablePower, 18);
QOR_KERNEL_SLOT(InterpolateCLUT, 28);
QOR_KERNEL_SLOT(ApplyStep, 32);
QOR_KERNEL_SLOT(UnpackKernels8, 33);
QOR_KERNEL_SLOT(UnpackKernels, 48);
QOR_KERNEL_SLOT(UnpackSamples, 75);
QOR_KERNEL_SLOT(PackKernels, 76);
QOR_KERNEL_SLOT(PackSamples, 100);
QOR_KERNEL_SLOT(ApplyStepPipeline, 103);
QOR_KERNEL_SLOT(ConvertPairKernels, 104);
QOR_KERNEL_SLOT(ConvertRGB8ToRGB16, 138);
QOR_KERNEL_SLOT(ConvertFloatRGBToRGB8, 140);
QOR_KERNEL_SLOT(ConvertRGB8ToFloatRGB, 142);
QOR_KERNEL_SLOT(ConvertPacking, 144);
QOR_KERNEL_SLOT(ScatterPixels, 146);
QOR_KERNEL_SLOT(XYZtoMatrixRGBKernel, 147);
QOR_KERNEL_SLOT(CMYKGamutKernel, 175);
QOR_KERNEL_SLOT(SpotMixKernel8, 176);
QOR_KERNEL_SLOT(CheckerMixKernel, 180);
#undef QOR_KERNEL_SLOT
static_assert(sizeof(QORKernelTable) == kKernelSlotCount * sizeof(void*));

// Index into UnpackKernels8 / UnpackKernels for an unpack kind, -1 outside 23..64.
constexpr int32_t UnpackKindSlot(uint32_t kind) {
  if (kind >= 23 && kind <= 41) return static_cast<int32_t>(kind + 10);
  if (kind >= 42 && kind <= 52) return static_cast<int32_t>(kind + 11);
  if (kind == 53) return 52;
  if (kind >= 54 && kind <= 64) return static_cast<int32_t>(kind + 10);
  return -1;
}

// Slot of a pack kind 'A'..'X' (65..88), -1 outside.
constexpr int32_t PackKindSlot(uint32_t kind) {
  if (kind >= 'A' && kind <= 'D') return static_cast<int32_t>(76 + (kind - 'A'));
  if (kind == 'P') return 80;
  if (kind >= 'E' && kind <= 'O') return static_cast<int32_t>(81 + (kind - 'E'));
  if (kind >= 'Q' && kind <= 'X') return static_cast<int32_t>(92 + (kind - 'Q'));
  return -1;
}

// The constant defaults, in read-only data: the scalar kernels.
extern const QORKernelTable kDefaultKernelTable;

// The defaults with each slot's vector variant where the processor runs it (and scalar
// kernels are not forced): what EnsureKernelTable and CopyKernelTable store.
QORKernelTable ChosenKernelTable();

// The writable instance every call goes through.
extern QORKernelTable gKernelTable;
inline QORKernelTable& KernelTable() { return gKernelTable; }

// Fills the writable table with the chosen kernels once per process (engine creation).
void EnsureKernelTable();

// Stores the chosen kernels into the writable table again, without the lock (option 'pOpt';
// tests after ForceScalarKernels).
void CopyKernelTable();

// The family member behind an unpack kind, or null outside 23..64 (or an empty slot).
inline UnpackKernel8Fn UnpackKernel8ForKind(const QORKernelTable& table, uint32_t kind) {
  return kind >= 23 && kind <= 37 ? table.UnpackKernels8[UnpackKindSlot(kind) - kSlotUnpack8First]
                                  : nullptr;
}
inline UnpackKernelFn UnpackKernelForKind(const QORKernelTable& table, uint32_t kind) {
  return kind >= 38 && kind <= 64 ? table.UnpackKernels[UnpackKindSlot(kind) - kSlotUnpackFirst]
                                  : nullptr;
}
inline PackKernelFn PackKernelForKind(const QORKernelTable& table, uint32_t kind) {
  const int32_t slot = PackKindSlot(kind);
  return slot < 0 ? nullptr : table.PackKernels[slot - kSlotPackFirst];
}
