#include "kernels/pipeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "kernels/kernel_table.h"

namespace {

// Kernels that stand in for unpack, pack and one step so that chunking and run handling are
// observed directly. Source pixels are u32 ids; the step adds 1 to channel 0.
struct Trace {
  std::vector<uint32_t> unpacked;   // n per unpack call
  std::vector<uint32_t> stepped;    // pixels per step call
  std::vector<uint32_t> packedRuns; // run count seen by each pack call
};
Trace* gTrace = nullptr;

void FakeUnpack(const void* source, UnpackContext* context, uint32_t pixels, uint32_t stride,
                const UnpackDescriptor*, uint8_t) {
  gTrace->unpacked.push_back(pixels);
  const auto* ids = static_cast<const uint32_t*>(source);
  for (uint32_t p = 0; p < pixels; ++p) {
    float* px = context->samples->data + p * stride;
    for (uint32_t c = 0; c < stride; ++c) px[c] = 0;
    px[0] = static_cast<float>(ids[p]);
  }
}

void FakeStep(float* samples, uint32_t pixels, uint32_t stride, const StepMatrixBlock*) {
  gTrace->stepped.push_back(pixels);
  for (uint32_t p = 0; p < pixels; ++p) samples[p * stride] += 1.0f;
}

void FakePack(void* destination, const UnpackContext* context, uint32_t pixels, uint32_t stride,
              const PackDescriptor*) {
  gTrace->packedRuns.push_back(context->runCount);
  auto* out = static_cast<uint32_t*>(destination);
  for (uint32_t p = 0; p < pixels; ++p) out[p] = static_cast<uint32_t>(context->samples->data[p * stride]);
}

class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureKernelTable();
    gTrace = &trace;
  }
  void TearDown() override {
    CopyKernelTable();  // undo any stand-ins
    gTrace = nullptr;
  }
  void UseFakes() {
    gKernelTable.UnpackSamples = FakeUnpack;
    gKernelTable.PackSamples = FakePack;
    gKernelTable.StepMatrixOffset = FakeStep;
  }
  Trace trace;
};

StepListNode MatrixOffsetNode() {
  StepListNode node{};
  node.record.kind = kStepMatrixOffset;
  return node;
}

TEST_F(PipelineTest, ChunksOfTheSampleBuffer) {
  UseFakes();
  std::vector<uint32_t> in(1000), out(1000, 0);
  for (uint32_t i = 0; i < in.size(); ++i) in[i] = i * 3;
  StepListNode step = MatrixOffsetNode();
  const UnpackDescriptor unpack{};
  const PackDescriptor pack{'D'};
  ApplyStepPipeline(in.data(), out.data(), 1000, 4, 32, 32, &unpack, &step, &pack, 0);
  EXPECT_EQ(trace.unpacked, (std::vector<uint32_t>{256, 256, 256, 232}));
  EXPECT_EQ(trace.stepped, trace.unpacked);
  for (uint32_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], i * 3 + 1) << i;
  // Without compaction the run count handed to the packer is the pixel count.
  EXPECT_EQ(trace.packedRuns, trace.unpacked);

  trace = {};
  ApplyStepPipeline(in.data(), out.data(), 1000, 16, 32, 32, &unpack, &step, &pack, 0);
  EXPECT_EQ(trace.unpacked, (std::vector<uint32_t>{256, 256, 256, 232}));
  trace = {};
  ApplyStepPipeline(in.data(), out.data(), 1000, 8, 32, 32, &unpack, &step, &pack, 0);
  EXPECT_EQ(trace.unpacked, (std::vector<uint32_t>{512, 488}));
}

TEST_F(PipelineTest, CountZeroTouchesNothing) {
  UseFakes();
  const UnpackDescriptor unpack{};
  const PackDescriptor pack{'D'};
  ApplyStepPipeline(nullptr, nullptr, 0, 4, 32, 32, &unpack, nullptr, &pack, 1);
  EXPECT_TRUE(trace.unpacked.empty());
}

TEST_F(PipelineTest, CompactionRunsStepsOncePerRun) {
  UseFakes();
  std::vector<uint32_t> in(300, 7), out(300, 0);
  for (uint32_t i = 200; i < 300; ++i) in[i] = (i & 1) ? 9 : 8;  // alternating: never merged
  StepListNode step = MatrixOffsetNode();
  const UnpackDescriptor unpack{};
  const PackDescriptor pack{'D'};  // a packer that needs expanded runs
  ApplyStepPipeline(in.data(), out.data(), 300, 4, 32, 32, &unpack, &step, &pack, 1);
  // Chunk 1: 200 equal pixels then 56 alternating; chunk 2: 44 alternating.
  EXPECT_EQ(trace.stepped, (std::vector<uint32_t>{57, 44}));
  for (uint32_t i = 0; i < 300; ++i) ASSERT_EQ(out[i], in[i] + 1) << i;
}

TEST_F(PipelineTest, RealKernelsWithAndWithoutRunCompaction) {
  // 'PRGB' in (unpack kind 40) and out (pack kind 'C'), which expands runs while writing.
  gKernelTable.StepMatrixOffset = FakeStep;
  std::vector<uint16_t> in(4 * 256), out(4 * 256, 0xEEEE);
  for (uint32_t p = 0; p < 256; ++p) {
    in[4 * p + 1] = 1000;
    in[4 * p + 2] = 20000;
    in[4 * p + 3] = 40000;  // above 32768: reads as 1.0
  }
  StepListNode step = MatrixOffsetNode();
  step.record.kind = kStepNone;  // leaves the samples as unpacked
  const UnpackDescriptor unpack{40, 0, {}};
  const PackDescriptor pack{'C'};
  for (uint8_t compact : {uint8_t{1}, uint8_t{0}}) {
    std::fill(out.begin(), out.end(), 0xEEEE);
    ApplyStepPipeline(in.data(), out.data(), 256, 4, 64, 64, &unpack, &step, &pack, compact);
    for (uint32_t p = 0; p < 256; ++p) {
      ASSERT_EQ(out[4 * p + 1], 1000) << int(compact) << " " << p;
      ASSERT_EQ(out[4 * p + 2], 20000);
      ASSERT_EQ(out[4 * p + 3], 32768);
    }
  }
  // With compaction the steps see one pixel for a chunk of 256 equal ones.
  step.record.kind = kStepMatrixOffset;
  trace = {};
  ApplyStepPipeline(in.data(), out.data(), 256, 4, 64, 64, &unpack, &step, &pack, 1);
  EXPECT_EQ(trace.stepped, (std::vector<uint32_t>{1}));
  trace = {};
  ApplyStepPipeline(in.data(), out.data(), 256, 4, 64, 64, &unpack, &step, &pack, 0);
  EXPECT_EQ(trace.stepped, (std::vector<uint32_t>{256}));
}

TEST_F(PipelineTest, ApplyStepSkipsUnknownKinds) {
  auto buffer = std::make_unique<FloatSampleBuffer>();
  buffer->Init(4, 2);
  for (uint32_t i = 0; i < 8; ++i) buffer->data[i] = 0.25f * i;
  StepRecord record{};
  for (uint32_t kind : {0u, 21u, 23u, 1000u}) {
    record.kind = kind;
    ApplyStep(buffer->data, 2, 4, &record);
    for (uint32_t i = 0; i < 8; ++i) ASSERT_EQ(buffer->data[i], 0.25f * i) << kind;
  }
  record.kind = kStepCopyChannel0;
  record.copy.channels = 3;
  ApplyStep(buffer->data, 2, 4, &record);
  const float expected[8] = {0, 0, 0, 0.75f, 1.0f, 1.0f, 1.0f, 1.75f};
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(buffer->data[i], expected[i]) << i;
}

TEST(StepCopyChannel0, ZeroOrOneChannelChangesNothing) {
  float s[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  StepCopyChannelBlock block{1};
  StepCopyChannel0(s, 2, 4, &block);
  block.channels = 0;
  StepCopyChannel0(s, 2, 4, &block);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(s[i], float(i + 1));
}

// Pixel of four floats with the given first channel.
void SetPixel(float* s, uint32_t p, float v) {
  s[4 * p] = v;
  s[4 * p + 1] = 0.5f;
  s[4 * p + 2] = 0.25f;
  s[4 * p + 3] = 0;
}

TEST(RunCompaction, CompactAndExpandRoundTrip) {
  std::vector<float> s(4 * 300);
  std::vector<uint8_t> counts(300);
  // 300 equal pixels: runs of at most 256.
  for (uint32_t p = 0; p < 300; ++p) SetPixel(s.data(), p, 0.1f);
  const std::vector<float> original = s;
  const uint32_t runs = CompactRuns(s.data(), counts.data(), 300, 4);
  ASSERT_EQ(runs, 2u);
  EXPECT_EQ(counts[0], 255);
  EXPECT_EQ(counts[1], 43);
  ExpandRuns(s.data(), counts.data(), runs, 300, 4);
  EXPECT_EQ(std::memcmp(s.data(), original.data(), s.size() * 4), 0);

  // Mixed runs, signed zeros and equal NaN patterns.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float firsts[] = {0.0f, 0.0f, -0.0f, nan, nan, 1.0f, 0.0f, 0.0f, 0.0f};
  const uint32_t n = sizeof firsts / sizeof firsts[0];
  for (uint32_t p = 0; p < n; ++p) SetPixel(s.data(), p, firsts[p]);
  std::vector<float> before(s.begin(), s.begin() + 4 * n);
  const uint32_t r = CompactRuns(s.data(), counts.data(), n, 4);
  ASSERT_EQ(r, 5u);
  const uint8_t expectedCounts[] = {1, 0, 1, 0, 2};
  for (uint32_t i = 0; i < r; ++i) EXPECT_EQ(counts[i], expectedCounts[i]) << i;
  EXPECT_TRUE(std::signbit(s[4]));  // run 1 is the -0.0 pixel
  ExpandRuns(s.data(), counts.data(), r, n, 4);
  EXPECT_EQ(std::memcmp(s.data(), before.data(), before.size() * 4), 0);
}

// Random chunks of pixels from a small pool (so that runs form, break and pass 256) against a
// plain bit-pattern reference: runs, counters and the whole buffer afterwards.
TEST(RunCompaction, MatchesReferenceOnRandomChunks) {
  const float pool[] = {0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f, 1e-40f, 0.5f};
  std::mt19937 rng(31);
  for (int trial = 0; trial < 200; ++trial) {
    const uint32_t count = 1 + rng() % 512;
    const uint32_t spread = 1 + rng() % 6, repeat = 1 + rng() % 300;
    std::vector<float> s(4 * count);
    for (uint32_t p = 0; p < count; ++p) {
      const uint32_t pick = (p / (1 + rng() % repeat)) % spread;
      for (uint32_t c = 0; c < 4; ++c) s[4 * p + c] = pool[(pick + c * (rng() % 2)) % std::size(pool)];
    }
    std::vector<uint32_t> expected(s.size());
    std::memcpy(expected.data(), s.data(), s.size() * 4);
    std::vector<uint8_t> expectedCounts;
    uint32_t runs = 0;
    for (uint32_t p = 0; p < count;) {
      uint32_t n = 1;
      while (p + n < count && n < 256 && std::memcmp(&s[4 * (p + n)], &s[4 * p], 16) == 0) ++n;
      std::memcpy(&expected[4 * runs], &s[4 * p], 16);
      expectedCounts.push_back(static_cast<uint8_t>(n - 1));
      ++runs;
      p += n;
    }
    std::vector<uint8_t> counts(count, 0xEE);
    ASSERT_EQ(CompactRuns(s.data(), counts.data(), count, 4), count < 2 ? count : runs) << trial;
    if (count < 2) continue;
    ASSERT_EQ(std::vector<uint8_t>(counts.begin(), counts.begin() + runs), expectedCounts) << trial;
    ASSERT_EQ(0, std::memcmp(s.data(), expected.data(), s.size() * 4)) << trial;
  }
}

TEST(RunCompaction, AlternatingAndDegenerateInputs) {
  std::vector<float> s(4 * 8);
  std::vector<uint8_t> counts(8);
  for (uint32_t p = 0; p < 8; ++p) SetPixel(s.data(), p, (p & 1) ? 1.0f : 0.0f);
  EXPECT_EQ(CompactRuns(s.data(), counts.data(), 8, 4), 8u);
  EXPECT_EQ(CompactRuns(s.data(), counts.data(), 1, 4), 1u);
  EXPECT_EQ(CompactRuns(s.data(), counts.data(), 0, 4), 0u);
  EXPECT_EQ(CompactRuns(s.data(), counts.data(), 4, 8), 4u);  // only stride 4 compacts
  // Counters that claim more pixels than there are never write before the samples.
  counts[0] = 200;
  counts[1] = 200;
  ExpandRuns(s.data(), counts.data(), 2, 8, 4);
}

}  // namespace
