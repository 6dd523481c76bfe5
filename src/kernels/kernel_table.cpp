/*
 * Fills the table of function pointers through which the rest of the program reaches its kernels.
 * A constant table of scalar kernels is the starting point; a copy of it has each slot swapped for
 * a vector variant when the slot's scalar kernel has one and the processor can run it. That copy
 * is then written slot by slot into the shared gKernelTable. EnsureKernelTable does this once per
 * process behind a flag and a mutex, and must run before anything calls through the table;
 * CopyKernelTable repeats the write on request. Positions matter as much as names here, because
 * the selection and the copy treat the table as a plain array of kKernelSlotCount pointers.
 */
#include "kernels/kernel_table.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <span>

#include "kernels/cpu_features.h"
#include "kernels/gather_scatter.h"
#include "kernels/interpolation_avx2.h"
#include "kernels/interpolation_kernels.h"
#include "kernels/mixer_kernels.h"
#include "kernels/optimized_kernels.h"
#include "kernels/optimized_kernels_avx2.h"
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
            /* 33 kind 23 */ UnpackGray8,
            /* 34 kind 24 */ Unpack2Color8,
            /* 35 kind 25 */ UnpackPRGB8,
            /* 36 kind 26 */ Unpack4Color8,
            /* 37 kind 27 */ Unpack5Color8,
            /* 38 kind 28 */ Unpack6Color8,
            /* 39 kind 29 */ Unpack7Color8,
            /* 40 kind 30 */ Unpack8Color8,
            /* 41 kind 31 */ Unpack9Color8,
            /* 42 kind 32 */ Unpack10Color8,
            /* 43 kind 33 */ Unpack11Color8,
            /* 44 kind 34 */ Unpack12Color8,
            /* 45 kind 35 */ Unpack13Color8,
            /* 46 kind 36 */ Unpack14Color8,
            /* 47 kind 37 */ Unpack15Color8,
        },
    .UnpackKernels =
        {
            /* 48 kind 38 */ UnpackGray16,
            /* 49 kind 39 */ Unpack2Color16,
            /* 50 kind 40 */ UnpackPRGB16,
            /* 51 kind 41 */ Unpack4Color16,
            /* 52 kind 53 */ UnpackCMYKInk16,
            /* 53 kind 42 */ Unpack5Color16,
            /* 54 kind 43 */ Unpack6Color16,
            /* 55 kind 44 */ Unpack7Color16,
            /* 56 kind 45 */ Unpack8Color16,
            /* 57 kind 46 */ Unpack9Color16,
            /* 58 kind 47 */ Unpack10Color16,
            /* 59 kind 48 */ Unpack11Color16,
            /* 60 kind 49 */ Unpack12Color16,
            /* 61 kind 50 */ Unpack13Color16,
            /* 62 kind 51 */ Unpack14Color16,
            /* 63 kind 52 */ Unpack15Color16,
            /* 64 kind 54 */ UnpackPXYZ16,
            /* 65 kind 55 */ UnpackGrayFloatClamped,
            /* 66 kind 56 */ UnpackRGBFloatClamped,
            /* 67 kind 57 */ UnpackXYZFloatClamped,
            /* 68 kind 58 */ UnpackGrayFloat,
            /* 69 kind 59 */ UnpackRGBFloat,
            /* 70 kind 60 */ UnpackXYZFloat,
            /* 71 kind 61 */ UnpackGrayRecord,
            /* 72 kind 62 */ Unpack3ColorRecord,
            /* 73 kind 63 */ Unpack4ColorRecord,
            /* 74 kind 64 */ UnpackLabRecord,
        },
    .UnpackSamples = UnpackSamples,  // 75
    .PackKernels =
        {
            /* 76 kind 'A' */ PackGray16,
            /* 77 kind 'B' */ Pack2Color16,
            /* 78 kind 'C' */ PackPRGB16,
            /* 79 kind 'D' */ Pack4Color16,
            /* 80 kind 'P' */ PackCMYKInk16,
            /* 81 kind 'E' */ Pack5Color16,
            /* 82 kind 'F' */ Pack6Color16,
            /* 83 kind 'G' */ Pack7Color16,
            /* 84 kind 'H' */ Pack8Color16,
            /* 85 kind 'I' */ Pack9Color16,
            /* 86 kind 'J' */ Pack10Color16,
            /* 87 kind 'K' */ Pack11Color16,
            /* 88 kind 'L' */ Pack12Color16,
            /* 89 kind 'M' */ Pack13Color16,
            /* 90 kind 'N' */ Pack14Color16,
            /* 91 kind 'O' */ Pack15Color16,
            /* 92 kind 'Q' */ PackPXYZ16,
            /* 93 kind 'R' */ PackGrayFloat,
            /* 94 kind 'S' */ PackRGBFloat,
            /* 95 kind 'T' */ PackXYZFloat,
            /* 96 kind 'U' */ PackGrayRecord,
            /* 97 kind 'V' */ Pack3ColorRecord,
            /* 98 kind 'W' */ Pack4ColorRecord,
            /* 99 kind 'X' */ PackLabRecord,
        },
    .PackSamples = PackSamples,  // 100
    .CompactRuns = CompactRuns,  // 101
    .ExpandRuns = ExpandRuns,  // 102
    .ApplyStepPipeline = ApplyStepPipeline,  // 103
    .ConvertPairKernels =
        {
            /* 104, 105 */ {ConvertGray16ToGray8Dither, ConvertGray16ToGray8},
            /* 106, 107 */ {ConvertGray16ToRGB8Dither, ConvertGray16ToRGB8},
            /* 108, 109 */ {Convert2Color16To8Dither, Convert2Color16To8},
            /* 110, 111 */ {ConvertRGB16ToRGB8Dither, ConvertRGB16ToRGB8},
            /* 112, 113 */ {Convert4Color16To8Dither, Convert4Color16To8},
            /* 114, 115 */ {Convert5Color16To8Dither, Convert5Color16To8},
            /* 116, 117 */ {Convert6Color16To8Dither, Convert6Color16To8},
            /* 118, 119 */ {Convert7Color16To8Dither, Convert7Color16To8},
            /* 120, 121 */ {Convert8Color16To8Dither, Convert8Color16To8},
            /* 122, 123 */ {Convert9Color16To8Dither, Convert9Color16To8},
            /* 124, 125 */ {Convert10Color16To8Dither, Convert10Color16To8},
            /* 126, 127 */ {Convert11Color16To8Dither, Convert11Color16To8},
            /* 128, 129 */ {Convert12Color16To8Dither, Convert12Color16To8},
            /* 130, 131 */ {Convert13Color16To8Dither, Convert13Color16To8},
            /* 132, 133 */ {Convert14Color16To8Dither, Convert14Color16To8},
            /* 134, 135 */ {Convert15Color16To8Dither, Convert15Color16To8},
            /* 136, 137 */ {ConvertLab16ToLab8Dither, ConvertLab16ToLab8},
        },
    .ConvertRGB8ToRGB16 = ConvertRGB8ToRGB16,  // 138
    .ConvertFloatRGBToRGB8Dither = ConvertFloatRGBToRGB8Dither,  // 139
    .ConvertFloatRGBToRGB8 = ConvertFloatRGBToRGB8,  // 140
    .ConvertFloatRGBToRGB16 = ConvertFloatRGBToRGB16,  // 141
    .ConvertRGB8ToFloatRGB = ConvertRGB8ToFloatRGB,  // 142
    .ConvertRGB16ToFloatRGB = ConvertRGB16ToFloatRGB,  // 143
    .ConvertPacking = ConvertPacking,  // 144
    .GatherPixels = GatherPixels,  // 145
    .ScatterPixels = ScatterPixels,  // 146
    .XYZtoMatrixRGBKernel = XYZtoMatrixRGBKernel,  // 147
    .MatrixRGBtoXYZKernel = MatrixRGBtoXYZKernel,  // 148
    .MatrixRGBtoRGBKernel = MatrixRGBtoRGBKernel,  // 149
    .LabToRGBKernel = LabToRGBKernel,  // 150
    .LabToRGBTetraKernel = LabToRGBTetraKernel,  // 151
    .XYZtoRGBKernel = XYZtoRGBKernel,  // 152
    .XYZtoRGBTetraKernel = XYZtoRGBTetraKernel,  // 153
    .RGBtoLabKernel = RGBtoLabKernel,  // 154
    .RGBtoXYZKernel = RGBtoXYZKernel,  // 155
    .RGBtoXYZTetraKernel = RGBtoXYZTetraKernel,  // 156
    .RGBtoRGBKernel = RGBtoRGBKernel,  // 157
    .RGBtoRGBOverRangeKernel = RGBtoRGBOverRangeKernel,  // 158
    .RGBtoRGBTetraKernel = RGBtoRGBTetraKernel,  // 159
    .RGBtoRGBOverRangeTetraKernel = RGBtoRGBOverRangeTetraKernel,  // 160
    .RGBtoGrayKernel = RGBtoGrayKernel,  // 161
    .LabToLabKernel = LabToLabKernel,  // 162
    .LabToXYZKernel = LabToXYZKernel,  // 163
    .StandardLabToXYZKernel = StandardLabToXYZKernel,  // 164
    .CMYKtoLabKernel = CMYKtoLabKernel,  // 165
    .CMYKtoXYZKernel = CMYKtoXYZKernel,  // 166
    .CMYKtoXYZSimplexKernel = CMYKtoXYZSimplexKernel,  // 167
    .CMYKtoRGBKernel = CMYKtoRGBKernel,  // 168
    .CMYKtoRGBSimplexKernel = CMYKtoRGBSimplexKernel,  // 169
    .RGBtoCMYKKernel = RGBtoCMYKKernel,  // 170
    .CMYKtoCMYKKernel = CMYKtoCMYKKernel,  // 171
    .XYZtoCMYKKernel = XYZtoCMYKKernel,  // 172
    .LabGamutKernel = LabGamutKernel,  // 173
    .RGBGamutKernel = RGBGamutKernel,  // 174
    .CMYKGamutKernel = CMYKGamutKernel,  // 175
    .SpotMixKernel8 = SpotMixKernel8,  // 176
    .SpotMixKernel15 = SpotMixKernel15,  // 177
    .TintMixKernel = TintMixKernel,  // 178
    .AlphaMixKernel = AlphaMixKernel,  // 179
    .CheckerMixKernel = CheckerMixKernel,  // 180
};

// Starts with every slot null, so a call through it before the first fill would jump through a
// null pointer. It is filled at run time because the choice depends on the processor, which a
// constant initialiser cannot know.
QORKernelTable gKernelTable{};

namespace {

// A slot that holds scalar takes vector when the processor runs the feature.
struct KernelVariant {
  // The search key: a slot is recognised by the address it holds, not by its number. One entry
  // therefore serves every slot with that default, as InterpolateTrilinear3 does for slots 19 and
  // 20.
  void* scalar;
  // Goes into the slot with no look at later arguments, so it has to honour the same contract as
  // the scalar kernel. Limits on table shape are handled elsewhere, for the interpolation kernels
  // in ChooseCLUTKernel.
  void* vector;
  // Tested separately for each entry. A processor with SSE4.1 but without AVX2 still gets the
  // SSE4.1 unpack and pack variants, while the other slots keep their scalar kernels.
  CpuFeature feature;
};

// Both parameters share the one type Fn, so a pair whose signatures differ does not compile. This
// is the last point where the compiler can check that, since the types are erased to void* in the
// result.
template <typename Fn>
KernelVariant Variant(Fn scalar, Fn vector, CpuFeature feature) {
  // Turning a function pointer into void* is only conditionally supported by C++, but the x86-64
  // platforms this list is built for allow it. The pointers are compared and copied as void*,
  // never called in that form.
  return {reinterpret_cast<void*>(scalar), reinterpret_cast<void*>(vector), feature};
}

// Lists the replacements this build knows. The result is a view, not a copy, so what it points to
// has to outlive the call.
std::span<const KernelVariant> Variants() {
#if defined(__x86_64__)
  // Built on the first call and kept for the life of the process. Order would matter only if a
  // scalar kernel were listed twice: the first usable entry wins, so the preferred variant would
  // have to come first. The slot numbers at the line ends are notes for the reader and take no
  // part in the matching. A kernel without an entry, such as StepGamma, stays scalar on every
  // processor.
  static const KernelVariant variants[] = {
      Variant(StepMatrixOffsetClamp, StepMatrixOffsetClampAvx2, CpuFeature::kAvx2),          // 4
      Variant(StepMatrixClamp, StepMatrixClampAvx2, CpuFeature::kAvx2),                      // 5
      Variant(StepCurve, StepCurveAvx2, CpuFeature::kAvx2),                                  // 11
      Variant(StepTable, StepTableAvx2, CpuFeature::kAvx2),                                  // 17
      Variant(InterpolateTrilinear3, InterpolateTrilinear3Avx2, CpuFeature::kAvx2),          // 19, 20
      Variant(InterpolateTrilinear3to4, InterpolateTrilinear3to4Avx2, CpuFeature::kAvx2),    // 21
      Variant(InterpolateTetrahedral3, InterpolateTetrahedral3Avx2, CpuFeature::kAvx2),      // 22, 23
      Variant(InterpolateQuadrilinear4, InterpolateQuadrilinear4Avx2, CpuFeature::kAvx2),    // 24, 25
      Variant(UnpackPRGB16, UnpackPRGB16Sse41, CpuFeature::kSse41),                      // 48
      Variant(UnpackPXYZ16, UnpackPXYZ16Sse41, CpuFeature::kSse41),                      // 64
      Variant(UnpackRGBFloatClamped, UnpackRGBFloatClampedSse41, CpuFeature::kSse41),                      // 66
      Variant(PackPRGB16, PackPRGB16Sse41, CpuFeature::kSse41),                            // 78
      Variant(PackCMYKInk16, PackCMYKInk16Sse41, CpuFeature::kSse41),                            // 80
      Variant(PackPXYZ16, PackPXYZ16Sse41, CpuFeature::kSse41),                            // 92
      Variant(XYZtoMatrixRGBKernel, XYZtoMatrixRGBKernelAvx2, CpuFeature::kAvx2),  // 147
      Variant(MatrixRGBtoXYZKernel, MatrixRGBtoXYZKernelAvx2, CpuFeature::kAvx2),  // 148
      Variant(MatrixRGBtoRGBKernel, MatrixRGBtoRGBKernelAvx2, CpuFeature::kAvx2),  // 149
      Variant(LabToRGBKernel, LabToRGBKernelAvx2, CpuFeature::kAvx2),  // 150
      Variant(LabToRGBTetraKernel, LabToRGBTetraKernelAvx2, CpuFeature::kAvx2),  // 151
      Variant(XYZtoRGBKernel, XYZtoRGBKernelAvx2, CpuFeature::kAvx2),  // 152
      Variant(XYZtoRGBTetraKernel, XYZtoRGBTetraKernelAvx2, CpuFeature::kAvx2),  // 153
      Variant(RGBtoLabKernel, RGBtoLabKernelAvx2, CpuFeature::kAvx2),  // 154
      Variant(RGBtoXYZKernel, RGBtoXYZKernelAvx2, CpuFeature::kAvx2),  // 155
      Variant(RGBtoXYZTetraKernel, RGBtoXYZTetraKernelAvx2, CpuFeature::kAvx2),  // 156
      Variant(RGBtoRGBKernel, RGBtoRGBKernelAvx2, CpuFeature::kAvx2),  // 157
      Variant(RGBtoRGBTetraKernel, RGBtoRGBTetraKernelAvx2, CpuFeature::kAvx2),  // 159
      Variant(RGBtoGrayKernel, RGBtoGrayKernelAvx2, CpuFeature::kAvx2),  // 161
      Variant(LabToLabKernel, LabToLabKernelAvx2, CpuFeature::kAvx2),  // 162
      Variant(LabToXYZKernel, LabToXYZKernelAvx2, CpuFeature::kAvx2),  // 163
      Variant(CMYKtoLabKernel, CMYKtoLabKernelAvx2, CpuFeature::kAvx2),  // 165
      Variant(CMYKtoXYZKernel, CMYKtoXYZKernelAvx2, CpuFeature::kAvx2),  // 166
      Variant(CMYKtoXYZSimplexKernel, CMYKtoXYZSimplexKernelAvx2, CpuFeature::kAvx2),  // 167
      Variant(CMYKtoRGBKernel, CMYKtoRGBKernelAvx2, CpuFeature::kAvx2),  // 168
      Variant(CMYKtoRGBSimplexKernel, CMYKtoRGBSimplexKernelAvx2, CpuFeature::kAvx2),  // 169
      Variant(RGBtoCMYKKernel, RGBtoCMYKKernelAvx2, CpuFeature::kAvx2),  // 170
      Variant(CMYKtoCMYKKernel, CMYKtoCMYKKernelAvx2, CpuFeature::kAvx2),  // 171
      Variant(XYZtoCMYKKernel, XYZtoCMYKKernelAvx2, CpuFeature::kAvx2),  // 172
      Variant(LabGamutKernel, LabGamutKernelAvx2, CpuFeature::kAvx2),  // 173
      Variant(RGBGamutKernel, RGBGamutKernelAvx2, CpuFeature::kAvx2),  // 174
      Variant(CMYKGamutKernel, CMYKGamutKernelAvx2, CpuFeature::kAvx2),  // 175
  };
  // The array is static, so the span remains valid after the return; with a local array it would
  // dangle.
  return variants;
#else
  // An empty span makes the search in ChosenKernelTable find nothing, so other architectures run
  // the defaults unchanged.
  return {};
#endif
}

// Serialises the first fill in EnsureKernelTable, its only user.
std::mutex& KernelTableMutex() {
  static std::mutex mutex;  // constant-initialised, usable before any engine exists
  return mutex;
}

// Goes from false to true once, after the first complete fill, and is never reset. CopyKernelTable
// neither reads nor sets it.
std::atomic<bool> gKernelTableDone{false};

// Writes only the slots that differ, so that copying the values the table already holds
// never stores into memory that other threads are reading.
void CopySlots() {
  // The whole choice is made in a local table before the shared one is touched. A slot thus goes
  // straight to its final kernel and never briefly holds the scalar one on the way to its variant.
  const QORKernelTable chosen = ChosenKernelTable();
  // The fields have many different function pointer types, so both tables are walked as bytes.
  // This relies on the header's assertion that the struct is exactly kKernelSlotCount pointers
  // with no padding.
  auto* to = reinterpret_cast<unsigned char*>(&gKernelTable);
  const auto* from = reinterpret_cast<const unsigned char*>(&chosen);
  for (size_t i = 0; i < kKernelSlotCount; ++i) {
    // With 8-byte pointers, slot 20 starts at byte 160 and the last slot, 180, at byte 1440 of
    // 1448.
    const size_t at = i * sizeof(void*);
    // On the first fill the target is all null, so each slot with a kernel is written. A repeat
    // with the same choice finds every slot equal and writes nothing; if the choice has changed,
    // only the affected slots are stored.
    if (std::memcmp(to + at, from + at, sizeof(void*)) != 0) std::memcpy(to + at, from + at, sizeof(void*));
  }
}

}  // namespace

// Computes the table without changing shared state, so it can be called before or after the fill.
QORKernelTable ChosenKernelTable() {
  // Starts from the constant defaults, not from gKernelTable. A slot that holds a variant now
  // therefore falls back to its scalar kernel if the feature is no longer usable.
  QORKernelTable table = kDefaultKernelTable;
  auto* slots = reinterpret_cast<unsigned char*>(&table);
  for (size_t i = 0; i < kKernelSlotCount; ++i) {
    void* kernel;
    // Copies the pointer's bytes out instead of reading a typed field through a void* lvalue,
    // which would break the aliasing rules. A null slot matches no entry and stays null.
    std::memcpy(&kernel, slots + i * sizeof(void*), sizeof kernel);
    for (const KernelVariant& v : Variants()) {
      // The address is compared first, so the feature is queried only for slots that have a
      // variant. If it is not usable the search goes on, and with no other match the scalar kernel
      // remains.
      if (kernel == v.scalar && CpuFeatureUsable(v.feature)) {
        // For example, slot 23 holds InterpolateTetrahedral3 by default; on an AVX2 processor the
        // 8 bytes at offset 184 become the address of InterpolateTetrahedral3Avx2.
        std::memcpy(slots + i * sizeof(void*), &v.vector, sizeof(void*));
        // Ends the search for this slot, so a later entry cannot overwrite the variant just
        // stored.
        break;
      }
    }
  }
  return table;
}

void EnsureKernelTable() {
  // The common path once the table is filled: one load and no lock. Acquire pairs with the release
  // store below, so a thread that sees true also sees all the slots written before it.
  if (gKernelTableDone.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(KernelTableMutex());
  // Checked again because another thread may have filled the table while this one waited for the
  // mutex. Relaxed is enough here, as the mutex already orders the two threads.
  if (!gKernelTableDone.load(std::memory_order_relaxed)) {
    CopySlots();
    // Must follow CopySlots. Set earlier, it would let another thread skip the lock and call
    // through slots that are still null.
    gKernelTableDone.store(true, std::memory_order_release);
  }
}

// Leaves gKernelTableDone as it is. If this runs before the first EnsureKernelTable, that call
// still goes through its own fill, which stores nothing as long as the choice is the same.
void CopyKernelTable() { CopySlots(); }
