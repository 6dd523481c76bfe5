/*
 * Checks the global table of kernel pointers: how it is filled, which variant a slot takes and how
 * a kind number maps to a slot. EnsureKernelTable fills gKernelTable once, CopyKernelTable
 * overwrites it on every call, and ChosenKernelTable returns the selection by value to compare
 * against. The tests share that global and the scalar switch, so a test that alters either
 * restores it before it ends. The mapping tests use plain kind numbers or kDefaultKernelTable, so
 * their results do not depend on the processor.
 */
#include "kernels/kernel_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "kernels/cpu_features.h"
#include "kernels/gather_scatter.h"
#include "kernels/interpolation_avx2.h"
#include "kernels/interpolation_kernels.h"
#include "kernels/pack_kernels.h"
#include "kernels/pipeline.h"
#include "kernels/step_kernels.h"
#include "kernels/unpack_kernels.h"
#include "runtime/memory_kernels.h"

namespace {

// Reads the table as a flat array of pointers, so i must stay below kKernelSlotCount. The memcpy
// avoids reading function pointer members through an unrelated pointer type.
const void* Slot(const QORKernelTable& t, size_t i) {
  const void* p;
  std::memcpy(&p, reinterpret_cast<const unsigned char*>(&t) + i * sizeof(void*), sizeof p);
  return p;
}

TEST(KernelTable, EnsureFillsEveryBuiltSlot) {
  EnsureKernelTable();
  const QORKernelTable chosen = ChosenKernelTable();
  EXPECT_EQ(std::memcmp(&gKernelTable, &chosen, sizeof gKernelTable), 0);
  // Every slot is built.
  for (size_t i = 0; i < kKernelSlotCount; ++i) EXPECT_NE(Slot(gKernelTable, i), nullptr) << "slot " << i;
}

TEST(KernelTable, SecondEnsureDoesNotCopyAgainButCopyKernelTableDoes) {
  EnsureKernelTable();
  // The null is a marker: it survives the second Ensure only if that call leaves a filled table
  // alone, and the copy below then removes it for the tests that follow.
  gKernelTable.GatherPixels = nullptr;
  EnsureKernelTable();
  EXPECT_EQ(gKernelTable.GatherPixels, nullptr);
  CopyKernelTable();
  EXPECT_EQ(gKernelTable.GatherPixels, &GatherPixels);
  CopyKernelTable();  // copying the same values again is harmless
  const QORKernelTable chosen = ChosenKernelTable();
  EXPECT_EQ(std::memcmp(&gKernelTable, &chosen, sizeof gKernelTable), 0);
}

// Each slot with a vector variant takes it when the processor runs it; one switch turns every
// variant off, leaving exactly the defaults.
TEST(KernelTable, VariantsAreChosenPerSlotWhenTheTableIsFilled) {
  struct Slot {
    const char* name;
    const void* chosen;
    const void* scalar;
    const void* vector;
    CpuFeature feature;
  };
  auto check = [](const QORKernelTable& t, bool forced) {
    const Slot slots[] = {
        {"StepCurve", (void*)t.StepCurve, (void*)StepCurve, (void*)StepCurveAvx2, CpuFeature::kAvx2},
        {"StepMatrixClamp", (void*)t.StepMatrixClamp, (void*)StepMatrixClamp, (void*)StepMatrixClampAvx2,
         CpuFeature::kAvx2},
        {"StepTable", (void*)t.StepTable, (void*)StepTable, (void*)StepTableAvx2, CpuFeature::kAvx2},
        {"Trilinear3Out3", (void*)t.InterpolateTrilinear3Out3, (void*)InterpolateTrilinear3,
         (void*)InterpolateTrilinear3Avx2, CpuFeature::kAvx2},
        {"Tetrahedral3", (void*)t.InterpolateTetrahedral3, (void*)InterpolateTetrahedral3,
         (void*)InterpolateTetrahedral3Avx2, CpuFeature::kAvx2},
        {"Quadrilinear4Out3", (void*)t.InterpolateQuadrilinear4Out3, (void*)InterpolateQuadrilinear4,
         (void*)InterpolateQuadrilinear4Avx2, CpuFeature::kAvx2},
        {"Unpack 40", (void*)UnpackKernelForKind(t, 40), (void*)UnpackPRGB16, (void*)UnpackPRGB16Sse41,
         CpuFeature::kSse41},
        {"Pack 'P'", (void*)PackKernelForKind(t, 'P'), (void*)PackCMYKInk16, (void*)PackCMYKInk16Sse41,
         CpuFeature::kSse41},
    };
    for (const Slot& s : slots) {
      // The choice is made slot by slot: with SSE4.1 but no AVX2, the unpack and pack rows expect
      // their vector kernels while the other rows expect scalar ones.
      const bool vector = !forced && CpuFeatureUsable(s.feature);
      EXPECT_EQ(s.chosen, vector ? s.vector : s.scalar) << s.name;
    }
  };
  EnsureKernelTable();
  check(KernelTable(), false);
  // The switch affects later selections only. The global table keeps its vector entries until
  // CopyKernelTable runs, so both the returned table and the copied one are checked.
  ForceScalarKernels(true);
  const QORKernelTable scalar = ChosenKernelTable();
  EXPECT_EQ(std::memcmp(&scalar, &kDefaultKernelTable, sizeof scalar), 0);
  check(scalar, true);
  CopyKernelTable();
  check(KernelTable(), true);
  ForceScalarKernels(false);
  // Without this second copy the global table would stay scalar for later tests, even with the
  // switch off again.
  CopyKernelTable();
  check(KernelTable(), false);
}

TEST(KernelTable, ConcurrentEnsure) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([] { EnsureKernelTable(); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(KernelTable().FillBytes, &FillBytes);
}

TEST(KernelTable, KindToSlotRules) {
  struct Case {
    uint32_t kind;
    int32_t slot;
  };
  // Kinds 23 to 41 sit at kind + 10. Kind 53 takes slot 52, which pushes 42 to 52 up to kind + 11
  // (42 gives 53), and from 54 the offset is 10 again.
  const Case unpack[] = {{22, -1}, {23, 33}, {37, 47}, {38, 48}, {41, 51}, {42, 53}, {52, 63},
                         {53, 52}, {54, 64}, {64, 74}, {65, -1}, {0, -1}};
  for (const Case& c : unpack) EXPECT_EQ(UnpackKindSlot(c.kind), c.slot) << c.kind;
  // Letters sit at code + 11 ('A' is 65, slot 76), except that 'P' takes slot 80 and moves 'E' to
  // 'O' up to code + 12 ('E' is 69, slot 81).
  const Case pack[] = {{'A', 76}, {'D', 79}, {'P', 80}, {'E', 81}, {'O', 91},
                       {'Q', 92}, {'X', 99}, {'@', -1}, {'Y', -1}, {0, -1}};
  for (const Case& c : pack) EXPECT_EQ(PackKindSlot(c.kind), c.slot) << c.kind;
}

TEST(KernelTable, FamiliesSitInTheirSlots) {
  const QORKernelTable& t = kDefaultKernelTable;
  EXPECT_EQ(UnpackKernel8ForKind(t, 23), &UnpackGray8);
  EXPECT_EQ(UnpackKernel8ForKind(t, 37), &Unpack15Color8);
  // Kind 38 has a slot, but it belongs to the 16-bit family, so the 8-bit lookup must give null
  // instead of a kernel of the wrong type.
  EXPECT_EQ(UnpackKernel8ForKind(t, 38), nullptr);
  EXPECT_EQ(UnpackKernelForKind(t, 38), &UnpackGray16);
  EXPECT_EQ(UnpackKernelForKind(t, 42), &Unpack5Color16);
  EXPECT_EQ(UnpackKernelForKind(t, 52), &Unpack15Color16);
  EXPECT_EQ(UnpackKernelForKind(t, 53), &UnpackCMYKInk16);
  EXPECT_EQ(UnpackKernelForKind(t, 64), &UnpackLabRecord);
  EXPECT_EQ(UnpackKernelForKind(t, 65), nullptr);
  EXPECT_EQ(PackKernelForKind(t, 'A'), &PackGray16);
  EXPECT_EQ(PackKernelForKind(t, 'E'), &Pack5Color16);
  EXPECT_EQ(PackKernelForKind(t, 'P'), &PackCMYKInk16);
  EXPECT_EQ(PackKernelForKind(t, 'Q'), &PackPXYZ16);
  EXPECT_EQ(PackKernelForKind(t, 'X'), &PackLabRecord);
  EXPECT_EQ(PackKernelForKind(t, 'Z'), nullptr);
  EXPECT_EQ(t.ApplyStep, &ApplyStep);
  EXPECT_EQ(t.ApplyStepPipeline, &ApplyStepPipeline);
  EXPECT_EQ(t.InterpolateTrilinear3, t.InterpolateTrilinear3Out3);
  EXPECT_EQ(t.InterpolateTetrahedral3, t.InterpolateTetrahedral3Out3);
  EXPECT_EQ(t.InterpolateQuadrilinear4, t.InterpolateQuadrilinear4Out3);
}

}  // namespace
