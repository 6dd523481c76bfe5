// The optimized-transform kernels on random tables, scalar against the variant the kernel table
// chooses, over a random 1024 x 1024 frame and a smooth one (runs of 16 equal pixels, where the
// one-pixel cache works), in megapixels per second. Little CMS's default 8-bit RGB transform
// between two matrix-shaper profiles over the same random frame is the yardstick.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "kernels/kernel_table.h"
#include "kernels/optimized_kernel_blocks.h"
#include "kernels/optimized_kernels.h"

#ifdef QOR_HAVE_LCMS2
#include <lcms2.h>
#endif

namespace {

// Run turns one Kernel row into a Block of tables and a Frame of pixels, then times a single
// kernel call over the whole frame. BM_MatrixRGBtoRGB follows the same pattern but fills its own
// block type, since its kernel reads curves and a matrix instead of a grid. Fixed seeds give the
// scalar and the chosen variant identical tables and pixels. The benchmark arguments pick the
// variant and the kind of frame.
constexpr uint32_t kPixels = 1024 * 1024;
constexpr uint32_t kRun = 16;

// A table block with monotonic input curves (when asked) and random slabs of g^(n-1) nodes.
struct Block {
  // Own the node data, one vector for each grid step of the first axis. The bytes below hold raw
  // pointers into them, so the Block must outlive every kernel call that uses it.
  std::vector<std::vector<uint8_t>> slabs;
  // Aligned for the 16-bit curve words and the 8-byte pointers written into it. The constructor
  // needs 512 * curves + 8 * g bytes, at most 3 * 512 + 16 * 8 = 1664 with the rows below.
  alignas(8) uint8_t bytes[16384] = {};
  Block(uint32_t g, uint32_t axes, uint32_t nodeBytes, uint32_t curves) : slabs(g) {
    std::mt19937 rng(g * 31 + axes);
    size_t perSlab = nodeBytes;
    // The first axis selects the slab, so only the other axes multiply its size: g = 25 with 3
    // axes and 4-byte nodes gives 4 * 25 * 25 = 2500 bytes.
    for (uint32_t k = 1; k < axes; ++k) perSlab *= g;
    auto* c = reinterpret_cast<uint16_t*>(bytes);
    // Each curve rises from 0 at v = 0 to (65535 + 1) >> 1 = 32768 at v = 255, and v = 128 gives
    // 16448. With curves = 0 nothing is written and the pointers start at byte 0.
    for (uint32_t k = 0; k < curves; ++k)
      for (uint32_t v = 0; v < 256; ++v) c[256 * k + v] = static_cast<uint16_t>((257 * v + 1) >> 1);
    for (uint32_t k = 0; k < g; ++k) {
      slabs[k].resize(perSlab);
      for (auto& b : slabs[k]) b = static_cast<uint8_t>(rng());
      // Taken after the resize, because resizing a slab can move its storage.
      const uint8_t* p = slabs[k].data();
      // The pointer list follows the curves, 512 bytes for each curve and 8 for each pointer: with
      // three curves, slab 2 is at 1536 + 16 = 1552. memcpy stores the pointer without treating
      // the byte array as an array of pointers.
      std::memcpy(bytes + 512 * curves + 8 * k, &p, sizeof p);
    }
  }
};

std::vector<uint8_t> Frame(uint32_t bytesPerPixel, bool smooth) {
  std::mt19937 rng(7);
  std::vector<uint8_t> f(static_cast<size_t>(kPixels) * bytesPerPixel);
  for (size_t i = 0; i < kPixels; ++i) {
    uint8_t* px = f.data() + i * bytesPerPixel;
    // Pixel 0 is always drawn at random, so the copy never reads before the buffer. Pixels 1 to 15
    // repeat it, pixel 16 is drawn again, and so on.
    if (smooth && i % kRun) {
      std::memcpy(px, px - bytesPerPixel, bytesPerPixel);
      continue;
    }
    for (uint32_t k = 0; k < bytesPerPixel; ++k) px[k] = static_cast<uint8_t>(rng());
  }
  return f;
}

struct Kernel {
  // A pointer to the table's member, not the function it holds: these rows are constants set up
  // before EnsureKernelTable runs, so the slot can only be read later, in Run.
  OptimizedKernelFn QORKernelTable::*slot;
  OptimizedKernelFn scalar;
  // The first four shape the Block; in and out are bytes per pixel and size the frame and the
  // output.
  uint32_t g, axes, nodeBytes, curves, in, out;
};

void Run(benchmark::State& state, const Kernel& k, bool vector, bool smooth) {
  EnsureKernelTable();
  // The scalar function is called directly, so the kernel table has no part in which code that run
  // measures.
  const OptimizedKernelFn fn = vector ? KernelTable().*k.slot : k.scalar;
  const Block block(k.g, k.axes, k.nodeBytes, k.curves);
  const std::vector<uint8_t> in = Frame(k.in, smooth);
  std::vector<uint8_t> out(static_cast<size_t>(kPixels) * k.out);
  for (auto _ : state) {
    // Input and output are separate buffers, so the frame stays intact from one iteration to the
    // next.
    fn(in.data(), out.data(), kPixels, block.bytes);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.counters["MP/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kPixels / 1e6, benchmark::Counter::kIsRate);
}

// clang-format off
const Kernel kRGBtoRGB      {&QORKernelTable::RGBtoRGBKernel,         RGBtoRGBKernel,         16, 3, 3, 3, 4, 4};
// Same shape as the row above, hence the same seed, 16 * 31 + 3 = 499, and the same tables: the
// two results compare the kernels alone.
const Kernel kRGBtoRGBTetra {&QORKernelTable::RGBtoRGBTetraKernel,    RGBtoRGBTetraKernel,    16, 3, 3, 3, 4, 4};
const Kernel kRGBtoCMYK     {&QORKernelTable::RGBtoCMYKKernel,        RGBtoCMYKKernel,        25, 3, 4, 0, 4, 4};
const Kernel kLabToLab      {&QORKernelTable::LabToLabKernel,         LabToLabKernel,         25, 3, 3, 0, 4, 4};
const Kernel kCMYKtoRGB     {&QORKernelTable::CMYKtoRGBKernel,        CMYKtoRGBKernel,        9,  4, 4, 0, 4, 4};
const Kernel kCMYKtoRGBSimp {&QORKernelTable::CMYKtoRGBSimplexKernel, CMYKtoRGBSimplexKernel, 9,  4, 4, 0, 4, 4};
// The largest table here: 16 slabs of 4 * 16^3 = 16,384 bytes, 262,144 in all, against 26,244 for
// the nine-point CMYK rows.
const Kernel kCMYKtoCMYK    {&QORKernelTable::CMYKtoCMYKKernel,       CMYKtoCMYKKernel,       16, 4, 4, 0, 4, 4};
// clang-format on

void BM_RGBtoRGB(benchmark::State& s) { Run(s, kRGBtoRGB, s.range(0), s.range(1)); }
// range(0) is the vector flag and range(1) the smooth flag, in the order QOR_KERNEL_BENCH lists
// them.
void BM_RGBtoRGBTetra(benchmark::State& s) { Run(s, kRGBtoRGBTetra, s.range(0), s.range(1)); }
void BM_RGBtoCMYK(benchmark::State& s) { Run(s, kRGBtoCMYK, s.range(0), s.range(1)); }
void BM_LabToLab(benchmark::State& s) { Run(s, kLabToLab, s.range(0), s.range(1)); }
void BM_CMYKtoRGB(benchmark::State& s) { Run(s, kCMYKtoRGB, s.range(0), s.range(1)); }
void BM_CMYKtoRGBSimplex(benchmark::State& s) { Run(s, kCMYKtoRGBSimp, s.range(0), s.range(1)); }
void BM_CMYKtoCMYK(benchmark::State& s) { Run(s, kCMYKtoCMYK, s.range(0), s.range(1)); }

// Slot 149 with a plausible matrix and identity-like tables.
void BM_MatrixRGBtoRGB(benchmark::State& state) {
  EnsureKernelTable();
  auto b = std::make_unique<CurvesMatrixCurvesKernelBlock>();
  // The curves are straight lines from 0 to 255 * 64 = 16320.
  for (auto& c : b->inputCurves)
    for (uint32_t v = 0; v < 256; ++v) c[v] = static_cast<uint16_t>(v * 64);
  // Each row sums to 16384, so three equal inputs give the same sum in every row and a grey stays
  // grey.
  const int16_t m[3][3] = {{13000, 3000, 384}, {2000, 14000, 384}, {500, 1000, 14884}};
  std::memcpy(b->matrix, m, sizeof m);
  for (auto& t : b->outputTables)
    for (uint32_t e = 0; e < 4097; ++e) t[e] = static_cast<uint8_t>(e >> 4);
  const OptimizedKernelFn fn = state.range(0) ? KernelTable().MatrixRGBtoRGBKernel : MatrixRGBtoRGBKernel;
  const std::vector<uint8_t> in = Frame(4, state.range(1));
  std::vector<uint8_t> out(in.size());
  for (auto _ : state) {
    fn(in.data(), out.data(), kPixels, b.get());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.counters["MP/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kPixels / 1e6, benchmark::Counter::kIsRate);
}

#ifdef QOR_HAVE_LCMS2
void BM_LittleCMS_RGB8toRGB8(benchmark::State& state) {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  const cmsCIExyY white = {0.3457, 0.3585, 1.0};
  const cmsCIExyYTRIPLE primaries = {{0.7347, 0.2653, 1.0}, {0.1152, 0.8264, 1.0}, {0.1566, 0.0177, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  // One curve stands for all three channels, so it is freed once at the end, not three times.
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  cmsHPROFILE wide = cmsCreateRGBProfile(&white, &primaries, curves);
  // Flags of 0 leave Little CMS's own optimization and pixel cache on, so the smooth frame can
  // profit here too.
  cmsHTRANSFORM t = cmsCreateTransform(srgb, TYPE_ARGB_8, wide, TYPE_ARGB_8, INTENT_PERCEPTUAL, 0);
  const std::vector<uint8_t> in = Frame(4, state.range(0));
  std::vector<uint8_t> out(in.size());
  for (auto _ : state) {
    cmsDoTransform(t, in.data(), out.data(), kPixels);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  cmsDeleteTransform(t);
  cmsCloseProfile(wide);
  cmsCloseProfile(srgb);
  cmsFreeToneCurve(gamma);
  state.counters["MP/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kPixels / 1e6, benchmark::Counter::kIsRate);
}
// There is no variant to choose, so the only argument, range(0), means smooth here, not vector as
// in the other benchmarks.
BENCHMARK(BM_LittleCMS_RGB8toRGB8)->ArgNames({"smooth"})->Args({0})->Args({1});
#endif

}  // namespace

// Four runs for each kernel: scalar and chosen variant on the random frame, then both on the
// smooth one.
#define QOR_KERNEL_BENCH(fn) \
  BENCHMARK(fn)->ArgNames({"vector", "smooth"})->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})
QOR_KERNEL_BENCH(BM_RGBtoRGB);
QOR_KERNEL_BENCH(BM_RGBtoRGBTetra);
QOR_KERNEL_BENCH(BM_RGBtoCMYK);
QOR_KERNEL_BENCH(BM_LabToLab);
QOR_KERNEL_BENCH(BM_CMYKtoRGB);
QOR_KERNEL_BENCH(BM_CMYKtoRGBSimplex);
QOR_KERNEL_BENCH(BM_CMYKtoCMYK);
QOR_KERNEL_BENCH(BM_MatrixRGBtoRGB);
BENCHMARK_MAIN();
