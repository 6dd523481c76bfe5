// Optimized transforms beside Little CMS 2's default transforms on the same frames: Debian's
// sRGB (colord) to Wide Gamut RGB and to Ghostscript's default CMYK, 8 bits, one thread on
// 4096 x 4096 random and smooth frames, then eight threads applying one optimized transform
// to frames of their own beside an ALU-bound reference loop (the machine's own scaling).
// Also the time OptimizeTransform takes to build each table.
//
// RGB to RGB runs twice on this engine: the class the selection picks (the matrix-and-curves
// form for this matrix/TRC pair, once it is built; until then the exact transform) and the
// 16^3 table class, at level 0 (trilinear) and level 1 (tetrahedral).
//
// Frame size: QOR_BENCH_FRAME=<n> pixels square; a --benchmark_min_time below 0.1 (the short
// run of ctest) uses 512 unless QOR_BENCH_FRAME says otherwise.

#include <benchmark/benchmark.h>

#ifdef QOR_HAVE_LCMS2
#include <lcms2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "optimized/optimized_classes.h"
#include "profile/memory_profile.h"
#include "profile/qor_profile.h"
#include "qor/packing.h"
#include "qor/qor.h"
#include "qor_broker/qor_broker.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_ref.h"
#include "transform/construction.h"
#include "transform/optimized_services.h"
#include "transform/qor_transform.h"

namespace {

uint32_t gFrame = 4096;
std::mutex gLock;

constexpr const char* kSRGB = "/usr/share/color/icc/colord/sRGB.icc";
constexpr const char* kWide = "/usr/share/color/icc/colord/WideGamutRGB.icc";
constexpr const char* kCMYK = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

uint64_t FramePixels() { return uint64_t{gFrame} * gFrame; }

std::vector<uint8_t> FileBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  if (bytes.size() < 128) {
    std::fprintf(stderr, "optimized_vs_lcms: cannot read %s\n", path);
    std::exit(1);
  }
  return bytes;
}

// The engine as a host starts it, through the broker stand-in; the transforms are then made
// and optimized inside it.
QORGlobals* Engine() {
  static QORGlobals* engine = [] {
    QOREngineRef ref = nullptr;
    if (QORInitializeEx(&QORBrokerLookup, &ref, nullptr) != 1) {
      std::fprintf(stderr, "optimized_vs_lcms: the engine did not start\n");
      std::exit(1);
    }
    return reinterpret_cast<QORGlobals*>(ref);
  }();
  return engine;
}

QORTransform* ExactTransform(const char* source, const char* destination) {
  const std::vector<uint8_t> a = FileBytes(source), b = FileBytes(destination);
  QORRef<QORProfile> s(MakeRAMMemoryProfile(Engine(), a.data(), uint32_t(a.size())));
  QORRef<QORProfile> d(MakeRAMMemoryProfile(Engine(), b.data(), uint32_t(b.size())));
  return MakeTransformFromProfiles(s.Get(), d.Get(), 0, 0, kQORProbeFlags, 0, 0, 0);
}

enum class Case { kSelectedRGB, kTableRGB0, kTableRGB1, kCMYK, kCMYK1 };

bool ToCMYK(Case c) { return c == Case::kCMYK || c == Case::kCMYK1; }

// Made once, shared by every run and thread; released at the end.
std::map<Case, QORTransform*> gOptimized;
std::map<bool, cmsHTRANSFORM> gLcms;

QORTransform* Optimized(Case c) {
  std::lock_guard<std::mutex> guard(gLock);
  std::map<Case, QORTransform*>& made = gOptimized;
  auto it = made.find(c);
  if (it != made.end()) return it->second;
  QORRef<QORTransform> exact(ExactTransform(kSRGB, ToCMYK(c) ? kCMYK : kWide));
  QORTransform* t = nullptr;
  switch (c) {
    case Case::kSelectedRGB: t = NewOptimizedTransform(exact.Get(), 0); break;
    case Case::kTableRGB0: t = NewOptimizedRGBtoRGB(exact.Get(), 0); break;
    case Case::kTableRGB1: t = NewOptimizedRGBtoRGB(exact.Get(), 1); break;
    case Case::kCMYK: t = NewOptimizedTransform(exact.Get(), 0); break;
    case Case::kCMYK1: t = NewOptimizedTransform(exact.Get(), 1); break;
  }
  return made[c] = t;
}

cmsHTRANSFORM Lcms(bool toCMYK) {
  std::lock_guard<std::mutex> guard(gLock);
  std::map<bool, cmsHTRANSFORM>& made = gLcms;
  auto it = made.find(toCMYK);
  if (it != made.end()) return it->second;
  const std::vector<uint8_t> a = FileBytes(kSRGB), b = FileBytes(toCMYK ? kCMYK : kWide);
  cmsHPROFILE s = cmsOpenProfileFromMem(a.data(), cmsUInt32Number(a.size()));
  cmsHPROFILE d = cmsOpenProfileFromMem(b.data(), cmsUInt32Number(b.size()));
  cmsHTRANSFORM t = cmsCreateTransform(s, TYPE_ARGB_8, d, toCMYK ? TYPE_CMYK_8_REV : TYPE_ARGB_8, 0, 0);
  cmsCloseProfile(s);
  cmsCloseProfile(d);
  return made[toCMYK] = t;
}

// 'prgb' frames: random, or a smooth gradient (long runs of equal neighbours).
const std::vector<uint8_t>& Frame(bool smooth) {
  std::lock_guard<std::mutex> guard(gLock);
  static std::map<bool, std::vector<uint8_t>> frames;
  auto it = frames.find(smooth);
  if (it != frames.end()) return it->second;
  std::vector<uint8_t> f(FramePixels() * 4);
  std::mt19937 rng(7);
  for (uint64_t i = 0; i < FramePixels(); ++i) {
    const uint32_t x = uint32_t(i % gFrame), y = uint32_t(i / gFrame);
    f[4 * i] = 0;
    for (int c = 1; c < 4; ++c)
      f[4 * i + c] = smooth ? uint8_t((c == 1 ? x : c == 2 ? y : x + y) * 255 / (2 * gFrame)) : uint8_t(rng());
  }
  return frames[smooth] = std::move(f);
}

void Apply(Case c, bool ours, const uint8_t* in, uint8_t* out) {
  if (ours) {
    QORTransform* t = Optimized(c);
    t->ApplyPackedForHost(in, out, uint32_t(FramePixels()), QORPacking_prgb,
                          ToCMYK(c) ? QORPacking_cmyk : QORPacking_prgb, nullptr);
  } else {
    cmsDoTransform(Lcms(ToCMYK(c)), in, out, cmsUInt32Number(FramePixels()));
  }
}

void SetRate(benchmark::State& state) {
  state.counters["MP/s"] =
      benchmark::Counter(double(FramePixels()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void Throughput(benchmark::State& state, Case c, bool smooth, bool ours) {
  const std::vector<uint8_t>& in = Frame(smooth);
  std::vector<uint8_t> out(FramePixels() * 4);
  Apply(c, ours, in.data(), out.data());
  for (auto _ : state) {
    Apply(c, ours, in.data(), out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  SetRate(state);
}

// Every thread on its own copy of the random frame; each result must equal one thread's.
void Threaded(benchmark::State& state, Case c, bool ours) {
  const std::vector<uint8_t>& frame = Frame(false);
  static std::map<std::pair<Case, bool>, std::vector<uint8_t>> reference;
  if (state.thread_index() == 0) {
    std::lock_guard<std::mutex> guard(gLock);
    auto& ref = reference[{c, ours}];
    if (ref.empty()) {
      ref.resize(FramePixels() * 4);
      gLock.unlock();
      Apply(c, ours, frame.data(), ref.data());
      gLock.lock();
    }
  }
  std::vector<uint8_t> in = frame, out(FramePixels() * 4);
  for (auto _ : state) {
    Apply(c, ours, in.data(), out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  if (out != reference[{c, ours}]) state.SkipWithError("a thread's result differs from the one-thread result");
  SetRate(state);
}

// An ALU-bound loop of about a frame's worth of work per iteration: the machine's own scaling.
void Reference(benchmark::State& state) {
  for (auto _ : state) {
    uint64_t x = 88172645463325252ull;
    for (uint64_t i = 0; i < FramePixels() * 8; ++i) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
    }
    benchmark::DoNotOptimize(x);
  }
  SetRate(state);
}

// OptimizeTransform's table build, from a live exact transform.
void Build(benchmark::State& state, bool toCMYK) {
  QORRef<QORTransform> exact(ExactTransform(kSRGB, toCMYK ? kCMYK : kWide));
  for (auto _ : state) {
    QORRef<QORTransform> t(toCMYK ? NewOptimizedTransform(exact.Get(), 0) : NewOptimizedRGBtoRGB(exact.Get(), 0));
    benchmark::DoNotOptimize(t.Get());
  }
}

void ReleaseAll() {
  for (auto& [c, t] : gOptimized) t->UnReference();
  for (auto& [c, t] : gLcms) cmsDeleteTransform(t);
  QORTerminate();
}

}  // namespace

int main(int argc, char** argv) {
  bool shortRun = false;
  for (int i = 1; i < argc; ++i) {
    const char* prefix = "--benchmark_min_time=";
    if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0 && std::atof(argv[i] + std::strlen(prefix)) < 0.1)
      shortRun = true;
  }
  if (const char* frame = std::getenv("QOR_BENCH_FRAME")) {
    gFrame = static_cast<uint32_t>(std::max(16, std::atoi(frame)));
  } else if (shortRun) {
    gFrame = 512;
  }
  benchmark::RegisterBenchmark("Build/RGB8toRGB8_table", Build, false)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Build/RGB8toCMYK8", Build, true)->Unit(benchmark::kMillisecond);
  const struct {
    const char* name;
    Case c;
  } cases[] = {{"RGB8toRGB8_selected", Case::kSelectedRGB}, {"RGB8toRGB8_table_level0", Case::kTableRGB0},
               {"RGB8toRGB8_table_level1", Case::kTableRGB1}, {"RGB8toCMYK8_level0", Case::kCMYK},
               {"RGB8toCMYK8_level1", Case::kCMYK1}};
  for (bool smooth : {false, true}) {
    for (const auto& c : cases) {
      const std::string name = std::string(c.name) + (smooth ? "/smooth" : "/random") + "/qor";
      benchmark::RegisterBenchmark(name.c_str(), Throughput, c.c, smooth, true)->Unit(benchmark::kMillisecond);
    }
    for (Case c : {Case::kSelectedRGB, Case::kCMYK}) {
      const std::string name =
          std::string(ToCMYK(c) ? "RGB8toCMYK8" : "RGB8toRGB8") + (smooth ? "/smooth" : "/random") + "/lcms";
      benchmark::RegisterBenchmark(name.c_str(), Throughput, c, smooth, false)->Unit(benchmark::kMillisecond);
    }
  }
  for (bool ours : {true, false}) {
    benchmark::RegisterBenchmark(ours ? "Threads/RGB8toCMYK8/qor" : "Threads/RGB8toCMYK8/lcms", Threaded, Case::kCMYK,
                                 ours)
        ->Threads(1)
        ->Threads(8)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("Threads/reference_loop", Reference)->Threads(1)->Threads(8)->UseRealTime()->Unit(
      benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  ReleaseAll();
  benchmark::Shutdown();
  return 0;
}

#else

#include <cstdio>

int main() {
  std::printf("optimized_vs_lcms: built without Little CMS; nothing to compare\n");
  return 0;
}

#endif
