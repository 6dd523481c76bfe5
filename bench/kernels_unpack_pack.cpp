// Unpack and pack kernels through the kernel table, chunk by chunk as the engine pipeline
// runs them, in megapixels per second; a memcpy of the same buffer is the ceiling. 8-bit
// outputs are packed as their 16-bit layout and reduced by the packing converter.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "kernels/float_sample_buffer.h"
#include "kernels/kernel_table.h"
#include "qor/fourcc.h"
#include "runtime/qor_apply_context.h"

namespace {

// main registers an unpack and a pack benchmark for every row of kFormats, plus a memcpy for each
// pixel size. BM_Unpack reads packed pixels into a FloatSampleBuffer and BM_Pack writes such a
// buffer out, both a chunk at a time through an UnpackContext that carries the buffer and the run
// list. When the wanted layout is not the one the pack kernel writes, BM_Pack goes through a
// staging chunk and ConvertPacking.
constexpr uint32_t kPixels = 512 * 512;
// Divides kPixels exactly, into 1024 chunks, so the loops need no shorter last chunk.
constexpr uint32_t kChunk = 256;

std::vector<uint8_t> RandomBytes(size_t n) {
  std::mt19937 rng(42);
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

void SetRate(benchmark::State& state, uint64_t bytesPerPass) {
  state.counters["MP/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kPixels / 1e6,
                                              benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytesPerPass));
}

// Valid samples of a packing: 15-bit+1 words at most 32768, floats in [0, 1].
std::vector<uint8_t> Pixels(uint32_t bytesPerPixel, bool words15, bool floats) {
  std::vector<uint8_t> v = RandomBytes(static_cast<size_t>(kPixels) * bytesPerPixel);
  std::mt19937 rng(7);
  // Plain 8-bit formats set neither flag and keep the random bytes, since any byte is a valid
  // sample. The wider formats overwrite them, because a random word could exceed 32768.
  if (words15)
    for (size_t i = 0; i + 1 < v.size(); i += 2) {
      const uint16_t w = static_cast<uint16_t>(rng() % 32769);
      std::memcpy(&v[i], &w, 2);
    }
  // Random bytes read as floats could be NaN, infinite or far outside the range, so each group of
  // four is replaced.
  if (floats)
    for (size_t i = 0; i + 3 < v.size(); i += 4) {
      const float f = static_cast<float>(rng() % 100001) / 100000.0f;
      std::memcpy(&v[i], &f, 4);
    }
  return v;
}

struct Format {
  const char* name;
  // Size in the caller's layout, finalCode. It can be smaller than what the pack kernel writes:
  // 'prgb' takes 4 bytes but is packed as 8 first.
  uint32_t bytesPerPixel;
  uint32_t unpackKind;
  uint32_t packKind;        // 'C', 'P' or 'S'
  uint32_t packedCode;      // what the pack kernel writes
  uint32_t finalCode;       // what the caller wanted ('prgb', 'cmyk' are reduced by slot 144)
  bool words15, floats;
};

void BM_Unpack(benchmark::State& state, Format f) {
  EnsureKernelTable();
  const QORKernelTable& table = KernelTable();
  const std::vector<uint8_t> src = Pixels(f.bytesPerPixel, f.words15, f.floats);
  // A straight ramp shared by every table of the descriptor: byte 51 maps to 0.2 and 255 to 1.0.
  // It is static, and each call refills it with the same values.
  static float curve[256];
  for (int i = 0; i < 256; ++i) curve[i] = static_cast<float>(i) / 255.0f;
  UnpackDescriptor unpack{};
  unpack.kind = f.unpackKind;
  for (auto& t : unpack.tables) t = curve;
  FloatSampleBuffer buffer;
  buffer.Init(4, kChunk);
  uint8_t runs[kChunk];
  UnpackContext context{&buffer, runs, 0};
  for (auto _ : state) {
    for (uint32_t p = 0; p < kPixels; p += kChunk) {
      // The context is reused, so the count is cleared to start every chunk with an empty run
      // list, whatever the previous call left in it.
      context.runCount = 0;
      // Each chunk lands in the same buffer, over the one before. The stride is read from the
      // buffer after Init, not assumed here.
      table.UnpackSamples(src.data() + static_cast<size_t>(p) * f.bytesPerPixel, &context, kChunk, buffer.stride,
                          &unpack, 0);
    }
    benchmark::DoNotOptimize(buffer.data[0]);
  }
  SetRate(state, static_cast<uint64_t>(kPixels) * f.bytesPerPixel);
}

void BM_Pack(benchmark::State& state, Format f) {
  EnsureKernelTable();
  const QORKernelTable& table = KernelTable();
  // Bytes per pixel as the pack kernel writes them: four floats for 'fRGB', four 16-bit words for
  // the other packed codes in kFormats.
  const int32_t packedSize = f.packedCode == FourCC("fRGB") ? 16 : 8;
  std::vector<uint8_t> dst(static_cast<size_t>(kPixels) * f.bytesPerPixel);
  std::vector<uint8_t> staging(static_cast<size_t>(kChunk) * packedSize);
  FloatSampleBuffer buffer;
  buffer.Init(4, kChunk);
  std::mt19937 rng(3);
  // Filled once, with values from 0.0 to 1.0 inclusive; every chunk of every pass packs these same
  // 256 pixels.
  for (uint32_t i = 0; i < kChunk * buffer.stride; ++i) buffer.data[i] = static_cast<float>(rng() % 1001) / 1000.0f;
  uint8_t runs[kChunk] = {};
  // Unlike in BM_Unpack, the run list is complete from the start: 256 entries, all zero, with the
  // count set to match.
  UnpackContext context{&buffer, runs, kChunk};
  const PackDescriptor pack{f.packKind};
  // True for 'prgb' and 'cmyk', whose packed codes are the 16-bit 'PRGB' and 'CMYK'.
  const bool reduce = f.finalCode != f.packedCode;
  QORApplyContext apply{1, 0, 0, 0};
  for (auto _ : state) {
    for (uint32_t p = 0; p < kPixels; p += kChunk) {
      uint8_t* out = dst.data() + static_cast<size_t>(p) * f.bytesPerPixel;
      if (reduce) {
        // Staging holds one chunk, 256 * 8 = 2048 bytes, and must be converted before the next
        // chunk overwrites it. Both steps are timed, as together they produce the caller's pixels.
        table.PackSamples(staging.data(), &context, kChunk, buffer.stride, &pack);
        table.ConvertPacking(staging.data(), out, kChunk, f.packedCode, f.finalCode, 0, &apply);
      } else {
        table.PackSamples(out, &context, kChunk, buffer.stride, &pack);
      }
    }
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  SetRate(state, static_cast<uint64_t>(kPixels) * f.bytesPerPixel);
}

void BM_Memcpy(benchmark::State& state, uint32_t bytesPerPixel) {
  const std::vector<uint8_t> src = RandomBytes(static_cast<size_t>(kPixels) * bytesPerPixel);
  std::vector<uint8_t> dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  SetRate(state, src.size());
}

// The last two flags describe the source that BM_Unpack reads; BM_Pack ignores them and starts
// from floats.
const Format kFormats[] = {
    {"prgb", 4, 25, 'C', FourCC("PRGB"), FourCC("prgb"), false, false},
    {"PRGB", 8, 40, 'C', FourCC("PRGB"), FourCC("PRGB"), true, false},
    {"fRGB", 16, 56, 'S', FourCC("fRGB"), FourCC("fRGB"), false, true},
    {"cmyk", 4, 26, 'P', FourCC("CMYK"), FourCC("cmyk"), false, false},
    {"CMYK", 8, 53, 'P', FourCC("CMYK"), FourCC("CMYK"), true, false},
};

}  // namespace

int main(int argc, char** argv) {
  for (const Format& f : kFormats) {
    benchmark::RegisterBenchmark((std::string("Unpack/") + f.name).c_str(), BM_Unpack, f);
    benchmark::RegisterBenchmark((std::string("Pack/") + f.name).c_str(), BM_Pack, f);
  }
  // These are the pixel sizes that occur in kFormats, so each format has a ceiling of its own
  // size.
  for (uint32_t size : {4u, 8u, 16u})
    benchmark::RegisterBenchmark(("Memcpy/" + std::to_string(size) + "BytesPerPixel").c_str(), BM_Memcpy, size);
  // Initialize removes the flags it knows from argv, so whatever is left is a mistake and ends the
  // program with 1 before anything is timed.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
