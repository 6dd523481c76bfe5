// Table interpolation through the kernel table's table step (slot 28), chunk by chunk as the
// engine pipeline runs it: tetrahedral on a 17^3 RGB table and quadrilinear on a 9^4 CMYK
// table, in megapixels per second, with a memcpy of the sample buffer as the ceiling.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "kernels/interpolation_kernels.h"
#include "kernels/kernel_table.h"
#include "qor/fourcc.h"

#ifdef QOR_HAVE_LCMS2
#include <lcms2.h>
#endif

namespace {

// Each benchmark builds a Table, takes a function from the kernel table and hands both to Run,
// which times it over 65,536 pixels. EnsureKernelTable comes before the slot is read. Tables and
// samples come from fixed seeds, so runs can be compared and RunLcms interpolates the same entries
// at the same points. The kernels work in place, which is why Run restores its samples before each
// pass, while RunLcms writes to a second buffer and needs no restoring.
constexpr uint32_t kPixels = 256 * 256;
constexpr uint32_t kChunk = 256;
// Floats per pixel in the sample buffer, for three-input and four-input tables alike, so one
// Samples() buffer serves every benchmark.
constexpr uint32_t kStride = 4;

struct Table {
  std::vector<uint16_t> entries;
  CLUTParameterBlock block{};
  Table(uint32_t space, uint32_t inputs, uint32_t points, uint32_t outputs) {
    block.inputSpace = space;
    block.outputSpace = FourCC("Lab ");
    block.inputs = inputs;
    block.outputs = outputs;
    // The node count is the product of the grid sizes: 17 * 17 * 17 = 4913 nodes with 3 outputs
    // make 14,739 entries, and 9^4 = 6561 nodes make 19,683, before the extra 16.
    size_t nodes = 1;
    for (uint32_t i = 0; i < inputs; ++i) block.gridPoints[i] = points, nodes *= points;
    entries.resize(nodes * outputs + 16);  // the 32 bytes of room the engine's tables carry
    std::mt19937 rng(5);
    for (uint16_t& e : entries) e = static_cast<uint16_t>(rng());
    // Points into the vector's own storage, so it is set after the resize, and entries must not
    // grow later. A copied Table would still point at the first one's entries; the functions here
    // take it by reference.
    block.entries16 = entries.data();
    // The choice is made from the block itself, so this stays last, once the spaces, sizes and
    // entries are filled in.
    block.kernel = ChooseCLUTKernel(block);  // as the engine's table steps complete their blocks
  }
};

std::vector<float> Samples() {
  std::mt19937 rng(9);
  std::vector<float> s(static_cast<size_t>(kPixels) * kStride);
  // The remainder runs from 0 to 100000, so both end points 0.0 and 1.0 can occur; 25000 becomes
  // 0.25.
  for (float& f : s) f = static_cast<float>(rng() % 100001) / 100000.0f;
  return s;
}

void Run(benchmark::State& state, const Table& t, CLUTKernelFn kernel) {
  const std::vector<float> input = Samples();
  std::vector<float> s = input;
  for (auto _ : state) {
    // Without the refill, the second pass would interpolate the first pass's results. The pause
    // keeps the copy out of the measured time.
    state.PauseTiming();
    std::memcpy(s.data(), input.data(), s.size() * sizeof(float));  // outputs overwrite inputs
    state.ResumeTiming();
    // Makes 256 calls of 256 pixels. Each call passes a full chunk, so kPixels has to stay a
    // multiple of kChunk or the last call would run past the buffer.
    for (uint32_t p = 0; p < kPixels; p += kChunk) kernel(s.data() + static_cast<size_t>(p) * kStride, kChunk, kStride, &t.block);
    benchmark::DoNotOptimize(s.data());
    benchmark::ClobberMemory();
  }
  // kIsRate divides by the measured time: 1000 passes in one second give 65.5 MP/s.
  state.counters["MP/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kPixels / 1e6, benchmark::Counter::kIsRate);
}

void BM_Tetrahedral17(benchmark::State& state) {
  EnsureKernelTable();
  const Table t(FourCC("RGB "), 3, 17, 3);
  Run(state, t, KernelTable().InterpolateCLUT);
}

void BM_Trilinear17(benchmark::State& state) {
  EnsureKernelTable();
  const Table t(FourCC("Lab "), 3, 17, 3);  // Lab input takes the trilinear kernel
  Run(state, t, KernelTable().InterpolateCLUT);
}

void BM_Quadrilinear9(benchmark::State& state) {
  EnsureKernelTable();
  const Table t(FourCC("CMYK"), 4, 9, 3);
  Run(state, t, KernelTable().InterpolateCLUT);
}

void BM_Simplex9to4(benchmark::State& state) {
  EnsureKernelTable();
  const Table t(FourCC("CMYK"), 4, 9, 3);
  // The table has the same shape and seed as in BM_Quadrilinear9, so the two figures differ by the
  // kernel and not by the data.
  Run(state, t, KernelTable().InterpolateN);
}

void BM_MemcpySamples(benchmark::State& state) {
  const std::vector<float> input = Samples();
  std::vector<float> s(input.size());
  for (auto _ : state) {
    std::memcpy(s.data(), input.data(), s.size() * sizeof(float));
    benchmark::DoNotOptimize(s.data());
    benchmark::ClobberMemory();
  }
  state.counters["MP/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kPixels / 1e6, benchmark::Counter::kIsRate);
}

#ifdef QOR_HAVE_LCMS2
// The same tables evaluated by Little CMS (one float pipeline call per pixel), for comparison.
void RunLcms(benchmark::State& state, const Table& t) {
  cmsUInt32Number points[16];
  for (uint32_t i = 0; i < t.block.inputs; ++i) points[i] = t.block.gridPoints[i];
  cmsPipeline* lut = cmsPipelineAlloc(nullptr, t.block.inputs, t.block.outputs);
  // The pipeline owns the stage once it is inserted, so cmsPipelineFree releases both.
  cmsPipelineInsertStage(
      lut, cmsAT_END, cmsStageAllocCLut16bitGranular(nullptr, points, t.block.inputs, t.block.outputs, t.entries.data()));
  const std::vector<float> input = Samples();
  std::vector<float> s(input.size());
  for (auto _ : state) {
    for (uint32_t p = 0; p < kPixels; ++p)
      cmsPipelineEvalFloat(input.data() + static_cast<size_t>(p) * kStride, s.data() + static_cast<size_t>(p) * kStride, lut);
    benchmark::DoNotOptimize(s.data());
    benchmark::ClobberMemory();
  }
  cmsPipelineFree(lut);
  state.counters["MP/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kPixels / 1e6, benchmark::Counter::kIsRate);
}

// The temporary Table lives until RunLcms returns, so the reference stays valid through the timed
// loop.
void BM_LittleCMS_RGB17(benchmark::State& state) { RunLcms(state, Table(FourCC("RGB "), 3, 17, 3)); }
void BM_LittleCMS_CMYK9(benchmark::State& state) { RunLcms(state, Table(FourCC("CMYK"), 4, 9, 3)); }
BENCHMARK(BM_LittleCMS_RGB17);
BENCHMARK(BM_LittleCMS_CMYK9);
#endif

}  // namespace

BENCHMARK(BM_Tetrahedral17);
BENCHMARK(BM_Trilinear17);
BENCHMARK(BM_Quadrilinear9);
BENCHMARK(BM_Simplex9to4);
BENCHMARK(BM_MemcpySamples);
BENCHMARK_MAIN();
