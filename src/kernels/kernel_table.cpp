#include "kernels/kernel_table.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "kernels/gather_scatter.h"
#include "kernels/interpolation_kernels.h"
#include "kernels/pack_kernels.h"
#include "kernels/packing_conversion.h"
#include "kernels/pair_conversion.h"
#include "kernels/pipeline.h"
#include "kernels/step_kernels.h"
#include "kernels/unpack_kernels.h"
#include "runtime/memory_kernels.h"

// Kernel groups fill their slots here; slots of groups not built stay null.
const QORKernelTable kDefaultKernelTable = {
    .FillBytes = FillBytes,  // 0
    .CheckedCopy = CheckedCopy,  // 1
    .CopyInverted = CopyInverted,  // 2
    .StepMatrixOffset = StepMatrixOffset,  // 3
    .StepMatrixOffsetClamp = StepMatrixOffsetClamp,  // 4
    .StepMatrixClamp = StepMatrixClamp,  // 5
    .StepScaleClamp = StepScaleClamp,  // 6
    .StepOneToThree = StepOneToThree,  // 7
    .StepWeightedSum = StepWeightedSum,  // 8
    .StepXYZToLinearLab = StepXYZToLinearLab,  // 9
    .StepLinearLabToXYZ = StepLinearLabToXYZ,  // 10
    .StepCurve = StepCurve,  // 11
    .StepGamma = StepGamma,  // 12
    .StepSquareRoot = StepSquareRoot,  // 13
    .StepParametric = StepParametric,  // 14
    .StepParametricLinear = StepParametricLinear,  // 15
    .StepCurvePower = StepCurvePower,  // 16
    .StepTable = StepTable,  // 17
    .StepTablePower = StepTablePower,  // 18
    .InterpolateTrilinear3 = InterpolateTrilinear3,  // 19
    .InterpolateTrilinear3Out3 = InterpolateTrilinear3,  // 20
    .InterpolateTrilinear3to4 = InterpolateTrilinear3to4,  // 21
    .InterpolateTetrahedral3 = InterpolateTetrahedral3,  // 22
    .InterpolateTetrahedral3Out3 = InterpolateTetrahedral3,  // 23
    .InterpolateQuadrilinear4 = InterpolateQuadrilinear4,  // 24
    .InterpolateQuadrilinear4Out3 = InterpolateQuadrilinear4,  // 25
    .InterpolateN = InterpolateN,  // 26
    .ClampAndInterpolateCLUT = ClampAndInterpolateCLUT,  // 27
    .InterpolateCLUT = InterpolateCLUT,  // 28
    .StepCopyChannel0 = StepCopyChannel0,  // 29
    .StepSegmentedCurve = StepSegmentedCurve,  // 30
    .StepMatrixMxN = StepMatrixMxN,  // 31
    .ApplyStep = ApplyStep,  // 32
    .UnpackKernels8 =
        {
            /* 33 kind 23 */ UnpackKernel23,
            /* 34 kind 24 */ UnpackKernel24,
            /* 35 kind 25 */ UnpackKernel25,
            /* 36 kind 26 */ UnpackKernel26,
            /* 37 kind 27 */ UnpackKernel27,
            /* 38 kind 28 */ UnpackKernel28,
            /* 39 kind 29 */ UnpackKernel29,
            /* 40 kind 30 */ UnpackKernel30,
            /* 41 kind 31 */ UnpackKernel31,
            /* 42 kind 32 */ UnpackKernel32,
            /* 43 kind 33 */ UnpackKernel33,
            /* 44 kind 34 */ UnpackKernel34,
            /* 45 kind 35 */ UnpackKernel35,
            /* 46 kind 36 */ UnpackKernel36,
            /* 47 kind 37 */ UnpackKernel37,
        },
    .UnpackKernels =
        {
            /* 48 kind 38 */ UnpackKernel38,
            /* 49 kind 39 */ UnpackKernel39,
            /* 50 kind 40 */ UnpackKernel40,
            /* 51 kind 41 */ UnpackKernel41,
            /* 52 kind 53 */ UnpackKernel53,
            /* 53 kind 42 */ UnpackKernel42,
            /* 54 kind 43 */ UnpackKernel43,
            /* 55 kind 44 */ UnpackKernel44,
            /* 56 kind 45 */ UnpackKernel45,
            /* 57 kind 46 */ UnpackKernel46,
            /* 58 kind 47 */ UnpackKernel47,
            /* 59 kind 48 */ UnpackKernel48,
            /* 60 kind 49 */ UnpackKernel49,
            /* 61 kind 50 */ UnpackKernel50,
            /* 62 kind 51 */ UnpackKernel51,
            /* 63 kind 52 */ UnpackKernel52,
            /* 64 kind 54 */ UnpackKernel54,
            /* 65 kind 55 */ UnpackKernel55,
            /* 66 kind 56 */ UnpackKernel56,
            /* 67 kind 57 */ UnpackKernel57,
            /* 68 kind 58 */ UnpackKernel58,
            /* 69 kind 59 */ UnpackKernel59,
            /* 70 kind 60 */ UnpackKernel60,
            /* 71 kind 61 */ UnpackKernel61,
            /* 72 kind 62 */ UnpackKernel62,
            /* 73 kind 63 */ UnpackKernel63,
            /* 74 kind 64 */ UnpackKernel64,
        },
    .UnpackSamples = UnpackSamples,  // 75
    .PackKernels =
        {
            /* 76 kind 'A' */ PackKernelA,
            /* 77 kind 'B' */ PackKernelB,
            /* 78 kind 'C' */ PackKernelC,
            /* 79 kind 'D' */ PackKernelD,
            /* 80 kind 'P' */ PackKernelP,
            /* 81 kind 'E' */ PackKernelE,
            /* 82 kind 'F' */ PackKernelF,
            /* 83 kind 'G' */ PackKernelG,
            /* 84 kind 'H' */ PackKernelH,
            /* 85 kind 'I' */ PackKernelI,
            /* 86 kind 'J' */ PackKernelJ,
            /* 87 kind 'K' */ PackKernelK,
            /* 88 kind 'L' */ PackKernelL,
            /* 89 kind 'M' */ PackKernelM,
            /* 90 kind 'N' */ PackKernelN,
            /* 91 kind 'O' */ PackKernelO,
            /* 92 kind 'Q' */ PackKernelQ,
            /* 93 kind 'R' */ PackKernelR,
            /* 94 kind 'S' */ PackKernelS,
            /* 95 kind 'T' */ PackKernelT,
            /* 96 kind 'U' */ PackKernelU,
            /* 97 kind 'V' */ PackKernelV,
            /* 98 kind 'W' */ PackKernelW,
            /* 99 kind 'X' */ PackKernelX,
        },
    .PackSamples = PackSamples,  // 100
    .CompactRuns = CompactRuns,  // 101
    .ExpandRuns = ExpandRuns,  // 102
    .ApplyStepPipeline = ApplyStepPipeline,  // 103
    .ConvertPairKernels =
        {
            /* 104, 105 */ {ConvertPairKernel104, ConvertPairKernel105},
            /* 106, 107 */ {ConvertPairKernel106, ConvertPairKernel107},
            /* 108, 109 */ {ConvertPairKernel108, ConvertPairKernel109},
            /* 110, 111 */ {ConvertPairKernel110, ConvertPairKernel111},
            /* 112, 113 */ {ConvertPairKernel112, ConvertPairKernel113},
            /* 114, 115 */ {ConvertPairKernel114, ConvertPairKernel115},
            /* 116, 117 */ {ConvertPairKernel116, ConvertPairKernel117},
            /* 118, 119 */ {ConvertPairKernel118, ConvertPairKernel119},
            /* 120, 121 */ {ConvertPairKernel120, ConvertPairKernel121},
            /* 122, 123 */ {ConvertPairKernel122, ConvertPairKernel123},
            /* 124, 125 */ {ConvertPairKernel124, ConvertPairKernel125},
            /* 126, 127 */ {ConvertPairKernel126, ConvertPairKernel127},
            /* 128, 129 */ {ConvertPairKernel128, ConvertPairKernel129},
            /* 130, 131 */ {ConvertPairKernel130, ConvertPairKernel131},
            /* 132, 133 */ {ConvertPairKernel132, ConvertPairKernel133},
            /* 134, 135 */ {ConvertPairKernel134, ConvertPairKernel135},
            /* 136, 137 */ {ConvertPairKernel136, ConvertPairKernel137},
        },
    .ConvertRGB8ToRGB16 = ConvertPairKernel138,  // 138
    .ConvertFloatRGBToRGB8Dither = ConvertPairKernel139,  // 139
    .ConvertFloatRGBToRGB8 = ConvertFloatRGBToRGB8,  // 140
    .ConvertFloatRGBToRGB16 = ConvertPairKernel141,  // 141
    .ConvertRGB8ToFloatRGB = ConvertRGB8ToFloatRGB,  // 142
    .ConvertRGB16ToFloatRGB = ConvertPairKernel143,  // 143
    .ConvertPacking = ConvertPacking,  // 144
    .GatherPixels = GatherPixels,  // 145
    .ScatterPixels = ScatterPixels,  // 146
    .XYZtoMatrixRGBKernel = nullptr,  // 147
    .MatrixRGBtoXYZKernel = nullptr,  // 148
    .MatrixRGBtoRGBKernel = nullptr,  // 149
    .LabToRGBKernel = nullptr,  // 150
    .LabToRGBTetraKernel = nullptr,  // 151
    .XYZtoRGBKernel = nullptr,  // 152
    .XYZtoRGBTetraKernel = nullptr,  // 153
    .RGBtoLabKernel = nullptr,  // 154
    .RGBtoXYZKernel = nullptr,  // 155
    .RGBtoXYZTetraKernel = nullptr,  // 156
    .RGBtoRGBKernel = nullptr,  // 157
    .RGBtoRGBOverRangeKernel = nullptr,  // 158
    .RGBtoRGBTetraKernel = nullptr,  // 159
    .RGBtoRGBOverRangeTetraKernel = nullptr,  // 160
    .RGBtoGrayKernel = nullptr,  // 161
    .LabToLabKernel = nullptr,  // 162
    .LabToXYZKernel = nullptr,  // 163
    .StandardLabToXYZKernel = nullptr,  // 164
    .CMYKtoLabKernel = nullptr,  // 165
    .CMYKtoXYZKernel = nullptr,  // 166
    .CMYKtoXYZSimplexKernel = nullptr,  // 167
    .CMYKtoRGBKernel = nullptr,  // 168
    .CMYKtoRGBSimplexKernel = nullptr,  // 169
    .RGBtoCMYKKernel = nullptr,  // 170
    .CMYKtoCMYKKernel = nullptr,  // 171
    .XYZtoCMYKKernel = nullptr,  // 172
    .LabGamutKernel = nullptr,  // 173
    .RGBGamutKernel = nullptr,  // 174
    .CMYKGamutKernel = nullptr,  // 175
    .SpotMixKernel8 = nullptr,  // 176
    .SpotMixKernel15 = nullptr,  // 177
    .TintMixKernel = nullptr,  // 178
    .AlphaMixKernel = nullptr,  // 179
    .CheckerMixKernel = nullptr,  // 180
};

QORKernelTable gKernelTable{};

namespace {

std::mutex& KernelTableMutex() {
  static std::mutex mutex;  // constant-initialised, usable before any engine exists
  return mutex;
}

std::atomic<bool> gKernelTableDone{false};

// Writes only the slots that differ, so that copying the values the table already holds
// never stores into memory that other threads are reading.
void CopySlots() {
  auto* to = reinterpret_cast<unsigned char*>(&gKernelTable);
  const auto* from = reinterpret_cast<const unsigned char*>(&kDefaultKernelTable);
  for (size_t i = 0; i < kKernelSlotCount; ++i) {
    const size_t at = i * sizeof(void*);
    if (std::memcmp(to + at, from + at, sizeof(void*)) != 0) std::memcpy(to + at, from + at, sizeof(void*));
  }
}

}  // namespace

void EnsureKernelTable() {
  if (gKernelTableDone.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(KernelTableMutex());
  if (!gKernelTableDone.load(std::memory_order_relaxed)) {
    CopySlots();
    gKernelTableDone.store(true, std::memory_order_release);
  }
}

void CopyKernelTable() { CopySlots(); }
