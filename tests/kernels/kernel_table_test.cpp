#include "kernels/kernel_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "kernels/gather_scatter.h"
#include "kernels/pack_kernels.h"
#include "kernels/pipeline.h"
#include "kernels/unpack_kernels.h"
#include "runtime/memory_kernels.h"

namespace {

const void* Slot(const QORKernelTable& t, size_t i) {
  const void* p;
  std::memcpy(&p, reinterpret_cast<const unsigned char*>(&t) + i * sizeof(void*), sizeof p);
  return p;
}

TEST(KernelTable, EnsureFillsEveryBuiltSlot) {
  EnsureKernelTable();
  EXPECT_EQ(std::memcmp(&gKernelTable, &kDefaultKernelTable, sizeof gKernelTable), 0);
  // Slots 0..146 are built; the optimized and mixer kernels come later.
  for (size_t i = 0; i < 147; ++i) EXPECT_NE(Slot(gKernelTable, i), nullptr) << "slot " << i;
  for (size_t i = 147; i < kKernelSlotCount; ++i) EXPECT_EQ(Slot(gKernelTable, i), nullptr) << "slot " << i;
}

TEST(KernelTable, SecondEnsureDoesNotCopyAgainButCopyKernelTableDoes) {
  EnsureKernelTable();
  gKernelTable.GatherPixels = nullptr;
  EnsureKernelTable();
  EXPECT_EQ(gKernelTable.GatherPixels, nullptr);
  CopyKernelTable();
  EXPECT_EQ(gKernelTable.GatherPixels, &GatherPixels);
  CopyKernelTable();  // copying the same values again is harmless
  EXPECT_EQ(std::memcmp(&gKernelTable, &kDefaultKernelTable, sizeof gKernelTable), 0);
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
  const Case unpack[] = {{22, -1}, {23, 33}, {37, 47}, {38, 48}, {41, 51}, {42, 53}, {52, 63},
                         {53, 52}, {54, 64}, {64, 74}, {65, -1}, {0, -1}};
  for (const Case& c : unpack) EXPECT_EQ(UnpackKindSlot(c.kind), c.slot) << c.kind;
  const Case pack[] = {{'A', 76}, {'D', 79}, {'P', 80}, {'E', 81}, {'O', 91},
                       {'Q', 92}, {'X', 99}, {'@', -1}, {'Y', -1}, {0, -1}};
  for (const Case& c : pack) EXPECT_EQ(PackKindSlot(c.kind), c.slot) << c.kind;
}

TEST(KernelTable, FamiliesSitInTheirSlots) {
  const QORKernelTable& t = kDefaultKernelTable;
  EXPECT_EQ(UnpackKernel8ForKind(t, 23), &UnpackKernel23);
  EXPECT_EQ(UnpackKernel8ForKind(t, 37), &UnpackKernel37);
  EXPECT_EQ(UnpackKernel8ForKind(t, 38), nullptr);
  EXPECT_EQ(UnpackKernelForKind(t, 38), &UnpackKernel38);
  EXPECT_EQ(UnpackKernelForKind(t, 42), &UnpackKernel42);
  EXPECT_EQ(UnpackKernelForKind(t, 52), &UnpackKernel52);
  EXPECT_EQ(UnpackKernelForKind(t, 53), &UnpackKernel53);
  EXPECT_EQ(UnpackKernelForKind(t, 64), &UnpackKernel64);
  EXPECT_EQ(UnpackKernelForKind(t, 65), nullptr);
  EXPECT_EQ(PackKernelForKind(t, 'A'), &PackKernelA);
  EXPECT_EQ(PackKernelForKind(t, 'E'), &PackKernelE);
  EXPECT_EQ(PackKernelForKind(t, 'P'), &PackKernelP);
  EXPECT_EQ(PackKernelForKind(t, 'Q'), &PackKernelQ);
  EXPECT_EQ(PackKernelForKind(t, 'X'), &PackKernelX);
  EXPECT_EQ(PackKernelForKind(t, 'Z'), nullptr);
  EXPECT_EQ(t.ApplyStep, &ApplyStep);
  EXPECT_EQ(t.ApplyStepPipeline, &ApplyStepPipeline);
  EXPECT_EQ(t.InterpolateTrilinear3, t.InterpolateTrilinear3Out3);
  EXPECT_EQ(t.InterpolateTetrahedral3, t.InterpolateTetrahedral3Out3);
  EXPECT_EQ(t.InterpolateQuadrilinear4, t.InterpolateQuadrilinear4Out3);
}

}  // namespace
