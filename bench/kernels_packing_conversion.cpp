// Packing conversion (slot 144) of 16-bit 'PRGB' to 8-bit 'prgb', rounded and dithered, in
// megapixels per second, with a memcpy of the source buffer as the ceiling.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "kernels/kernel_table.h"
#include "qor/fourcc.h"
#include "runtime/qor_apply_context.h"

namespace {

// Each benchmark converts 262,144 pixels in one ConvertPacking call, naming the source and
// destination layouts by their codes, and SetRate turns the iteration count into a rate. Input and
// output are separate buffers, so every iteration does the same work. EnsureKernelTable runs
// before the slot is used.
constexpr uint32_t kPixels = 512 * 512;

std::vector<uint16_t> Source() {
  std::mt19937 rng(1);
  std::vector<uint16_t> s(static_cast<size_t>(kPixels) * 4);
  // The modulus is 32769, not 32768, so that the top value 32768 can occur as well.
  for (uint16_t& w : s) w = static_cast<uint16_t>(rng() % 32769);
  return s;
}

void SetRate(benchmark::State& state) {
  state.counters["MP/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kPixels / 1e6, benchmark::Counter::kIsRate);
}

void BM_PRGBtoprgb(benchmark::State& state) {
  EnsureKernelTable();
  const std::vector<uint16_t> src = Source();
  std::vector<uint8_t> dst(static_cast<size_t>(kPixels) * 4);
  QORApplyContext context{1, 0, 0, 0};
  const uint32_t dither = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    KernelTable().ConvertPacking(src.data(), dst.data(), kPixels, FourCC("PRGB"), FourCC("prgb"), dither, &context);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  SetRate(state);
}

// 3-byte host pixels to and from the padded layout the kernels read.
void BM_RGB3to4(benchmark::State& state) {
  EnsureKernelTable();
  // The names fit the expanding direction only. When compacting, dst is read and src is written;
  // the sizes of 3 and 4 bytes per pixel suit both directions.
  std::vector<uint8_t> src(static_cast<size_t>(kPixels) * 3, 0x5A), dst(static_cast<size_t>(kPixels) * 4);
  QORApplyContext context{1, 0, 0, 0};
  // The argument is named "compact", so 0 expands 'rgb ' to 'prgb' and 1 goes back.
  const bool expand = state.range(0) == 0;
  for (auto _ : state) {
    if (expand)
      KernelTable().ConvertPacking(src.data(), dst.data(), kPixels, FourCC("rgb "), FourCC("prgb"), 0, &context);
    else
      KernelTable().ConvertPacking(dst.data(), src.data(), kPixels, FourCC("prgb"), FourCC("rgb "), 0, &context);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  SetRate(state);
}

void BM_MemcpySource(benchmark::State& state) {
  const std::vector<uint16_t> src = Source();
  std::vector<uint16_t> dst(src.size());
  for (auto _ : state) {
    // Two bytes for each word: 262,144 pixels of four words make 2 MiB per pass.
    std::memcpy(dst.data(), src.data(), src.size() * 2);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  SetRate(state);
}

}  // namespace

BENCHMARK(BM_PRGBtoprgb)->ArgName("dither")->Arg(0)->Arg(1);
BENCHMARK(BM_RGB3to4)->ArgName("compact")->Arg(0)->Arg(1);
BENCHMARK(BM_MemcpySource);
BENCHMARK_MAIN();
