// This engine beside Little CMS 2 on the same frames, as a host uses both: transforms between
// the same profiles (the engine's built-in 'sRGB', 'TS98' and 'pel5', whose bytes Little CMS
// gets through ProfileData), applied to the same
// 4096 x 4096 random and smooth frames in one call each.
//
//   8-bit RGB to RGB (matrix/TRC), 8-bit RGB to CMYK (lut tags), 16-bit RGB to RGB and float
//   RGB to RGB, one thread, in the host's packed three-channel layouts and (the engine alone)
//   in its own padded layouts; megapixels per second for each engine and their ratio;
//   transform creation, the engine's first and second identical request beside
//   cmsCreateTransform; one transform applied from 8 threads on separate frames.
//
// The engine is reached through the broker and QORInterface2 (exact transforms: no
// OptimizeTransform); Little CMS runs its default transforms. After the runs a summary table
// gives each ratio and whether the speed target is met.
//
// Frame size: QOR_BENCH_FRAME=<n> pixels square; a --benchmark_min_time below 0.1 (the short
// run of ctest) uses 512 unless QOR_BENCH_FRAME says otherwise.

#include <benchmark/benchmark.h>

#ifdef QOR_HAVE_LCMS2
#include <lcms2.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "qor/interface2.h"
#include "qor/qor.h"
#include "qor_broker/qor_broker.h"

namespace {

uint32_t gFrame = 4096;

// Guards the lazily made frames, profiles and transforms that threads share.
std::recursive_mutex gCacheLock;

uint64_t FramePixels() { return uint64_t{gFrame} * gFrame; }

// ---- the engine through the broker ----

template <class Fn>
Fn Proc(const char* method) {
  const std::string name = std::string("QOR_") + method + "Proc2";
  Fn fn = reinterpret_cast<Fn>(QORBrokerLookup(QOR_INTERFACE2_NAME, method, name.c_str()));
  if (fn == nullptr) {
    std::fprintf(stderr, "engine_vs_lcms: the broker has no procedure %s\n", method);
    std::exit(1);
  }
  return fn;
}

struct Engine {
  QOR_ProfileFromCodeProc2 profileFromCode;
  QOR_ProfileSizeProc2 profileSize;
  QOR_ProfileDataProc2 profileData;
  QOR_MakeColorTransformProc2 makeTransform;
  QOR_ApplyTransformProc2 applyTransform;
  QOR_ApplyGeneralProc2 applyGeneral;
  QOR_UnReferenceProfileProc2 releaseProfile;
  QOR_UnReferenceTransformProc2 releaseTransform;
};

Engine& TheEngine() {
  static Engine engine = [] {
    QOREngineRef ref = nullptr;
    if (QORInitializeEx(&QORBrokerLookup, &ref, nullptr) != 1) {
      std::fprintf(stderr, "engine_vs_lcms: the engine did not start\n");
      std::exit(1);
    }
    return Engine{Proc<QOR_ProfileFromCodeProc2>("ProfileFromCode"), Proc<QOR_ProfileSizeProc2>("ProfileSize"),
                  Proc<QOR_ProfileDataProc2>("ProfileData"),
                  Proc<QOR_MakeColorTransformProc2>("MakeColorTransform"),
                  Proc<QOR_ApplyTransformProc2>("ApplyTransform"), Proc<QOR_ApplyGeneralProc2>("ApplyGeneral"),
                  Proc<QOR_UnReferenceProfileProc2>("UnReferenceProfile"),
                  Proc<QOR_UnReferenceTransformProc2>("UnReferenceTransform")};
  }();
  return engine;
}

struct OptionList1 {
  uint32_t count;
  QOROptionEntry entries[1];
};

void Check(uint32_t code, const char* what) {
  if (code != 0) {
    std::fprintf(stderr, "engine_vs_lcms: %s failed with %c%c%c%c\n", what, char(code >> 24), char(code >> 16),
                 char(code >> 8), char(code));
    std::exit(1);
  }
}

QORTransformRef EngineTransform(QORProfileRef src, QORProfileRef dst) {
  const OptionList1 options{1, {{QOR_OPT_KPTC, 0}}};
  QORTransformRef t = nullptr;
  Check(TheEngine().makeTransform(&t, src, dst, 0, reinterpret_cast<const QOROptionList*>(&options)),
        "MakeColorTransform");
  return t;
}

// Built-in profiles as a host gets them: by code.
QORProfileRef EngineProfile(uint32_t code) {
  QORProfileRef p = nullptr;
  Check(TheEngine().profileFromCode(&p, code), "ProfileFromCode");
  return p;
}

// The same profile's bytes for Little CMS.
const std::vector<uint8_t>& BuiltIn(uint32_t code) {
  std::lock_guard<std::recursive_mutex> guard(gCacheLock);
  static std::map<uint32_t, std::vector<uint8_t>> cache;
  auto it = cache.find(code);
  if (it != cache.end()) return it->second;
  QORProfileRef p = EngineProfile(code);
  uint32_t size = 0;
  Check(TheEngine().profileSize(p, &size), "ProfileSize");
  std::vector<uint8_t> bytes(size);
  Check(TheEngine().profileData(p, bytes.data()), "ProfileData");
  TheEngine().releaseProfile(p);
  return cache[code] = std::move(bytes);
}

cmsHPROFILE LcmsProfile(uint32_t code) {
  const std::vector<uint8_t>& bytes = BuiltIn(code);
  return cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
}

// ---- the cases ----

enum class Kind { kRGB8toRGB8, kRGB8toCMYK8, kRGB16toRGB16, kFloatRGBtoRGB };

struct CaseInfo {
  const char* name;
  uint32_t destination;
  uint32_t inBytes, outBytes;  // per pixel
  cmsUInt32Number lcmsIn, lcmsOut;
  double target;  // this engine's speed / Little CMS's, at least
  // The engine's own padded layouts of the same case: packing codes and bytes per pixel.
  uint32_t paddedIn, paddedOut;
  uint32_t paddedInBytes, paddedOutBytes;
};

const CaseInfo& Info(Kind kind) {
  static const CaseInfo infos[] = {
      {"RGB8_to_RGB8_matrix", FourCC("TS98"), 3, 3, TYPE_RGB_8, TYPE_RGB_8, 0.5, FourCC("prgb"), FourCC("prgb"), 4, 4},
      {"RGB8_to_CMYK8_lut", FourCC("pel5"), 3, 4, TYPE_RGB_8, TYPE_CMYK_8_REV, 1.4, FourCC("prgb"), FourCC("cmyk"), 4,
       4},
      {"RGB16_to_RGB16_matrix", FourCC("TS98"), 6, 6, TYPE_RGB_16, TYPE_RGB_16, 3.0, FourCC("PRGB"), FourCC("PRGB"), 8,
       8},
      {"FloatRGB_to_RGB_matrix", FourCC("TS98"), 12, 12, TYPE_RGB_FLT, TYPE_RGB_FLT, 28.0, FourCC("fRGB"),
       FourCC("fRGB"), 16, 16},
  };
  return infos[static_cast<int>(kind)];
}

// Frames of random or smooth (gradient) RGB at the case's sample size.
std::vector<uint8_t> MakeFrame(Kind kind, bool smooth) {
  const uint64_t n = FramePixels();
  const CaseInfo& info = Info(kind);
  std::vector<uint8_t> frame(n * info.inBytes);
  std::mt19937 rng(smooth ? 11 : 7);
  for (uint64_t i = 0; i < n; ++i) {
    const double x = double(i % gFrame) / (gFrame - 1), y = double(i / gFrame) / (gFrame - 1);
    double v[3];
    if (smooth) {
      v[0] = x, v[1] = y, v[2] = 0.5 * ((1 - x) + y * (1 - x));
    } else {
      for (double& c : v) c = (rng() & 0xFFFFFF) / double(0xFFFFFF);
    }
    for (int c = 0; c < 3; ++c) {
      uint8_t* at = &frame[i * info.inBytes + c * (info.inBytes / 3)];
      if (info.inBytes == 3) {
        *at = static_cast<uint8_t>(std::lround(v[c] * 255));
      } else if (info.inBytes == 6) {
        const uint16_t w = static_cast<uint16_t>(std::lround(v[c] * 65535));
        std::memcpy(at, &w, 2);
      } else {
        const float f = static_cast<float>(v[c]);
        std::memcpy(at, &f, 4);
      }
    }
  }
  return frame;
}

const std::vector<uint8_t>& Frame(Kind kind, bool smooth);

// The same frame in the engine's padded layout: a pad sample first, 16-bit words on the
// 15-bit+1 scale.
std::vector<uint8_t> PadFrame(Kind kind, const std::vector<uint8_t>& frame) {
  const CaseInfo& info = Info(kind);
  const uint64_t n = FramePixels();
  const uint32_t size = info.inBytes / 3;
  std::vector<uint8_t> padded(n * info.paddedInBytes, 0);
  for (uint64_t i = 0; i < n; ++i) {
    for (uint32_t c = 0; c < 3; ++c) {
      const uint8_t* from = &frame[i * info.inBytes + c * size];
      uint8_t* to = &padded[i * info.paddedInBytes + (c + 1) * size];
      if (size == 2) {
        uint16_t w;
        std::memcpy(&w, from, 2);
        w = static_cast<uint16_t>((uint32_t{w} * 32768u + 32767u) / 65535u);
        std::memcpy(to, &w, 2);
      } else {
        std::memcpy(to, from, size);
      }
    }
  }
  return padded;
}

const std::vector<uint8_t>& PaddedFrame(Kind kind) {
  std::lock_guard<std::recursive_mutex> guard(gCacheLock);
  static std::map<int, std::vector<uint8_t>> frames;
  auto it = frames.find(static_cast<int>(kind));
  if (it == frames.end()) it = frames.emplace(static_cast<int>(kind), PadFrame(kind, Frame(kind, false))).first;
  return it->second;
}

const std::vector<uint8_t>& Frame(Kind kind, bool smooth) {
  std::lock_guard<std::recursive_mutex> guard(gCacheLock);
  static std::map<std::pair<int, bool>, std::vector<uint8_t>> frames;
  auto key = std::make_pair(static_cast<int>(kind), smooth);
  auto it = frames.find(key);
  if (it == frames.end()) it = frames.emplace(key, MakeFrame(kind, smooth)).first;
  return it->second;
}

BufferDescriptor Interleaved(const uint8_t* data, uint32_t bytesPerSample) {
  BufferDescriptor d;
  std::memset(&d, 0, sizeof d);
  d.space = FourCC("RGB ");
  d.channels = 3;
  d.bytesPerSample = bytesPerSample;
  d.flags = bytesPerSample == 2 ? QOR_BUFFER_FULL_RANGE_16 : 0;
  for (uint32_t c = 0; c < 3; ++c) {
    d.planes[c].plane = const_cast<uint8_t*>(data) + c * bytesPerSample;
    d.planes[c].columnStep = static_cast<int32_t>(3 * bytesPerSample);
    d.planes[c].rowStep = static_cast<int32_t>(3 * bytesPerSample * gFrame);
  }
  return d;
}

// The engine's transform of a case, made once and shared by every run (and every thread).
std::map<int, QORTransformRef> gTransforms;
std::map<int, cmsHTRANSFORM> gLcmsTransforms;

QORTransformRef CaseTransform(Kind kind) {
  std::lock_guard<std::recursive_mutex> guard(gCacheLock);
  std::map<int, QORTransformRef>& transforms = gTransforms;
  auto it = transforms.find(static_cast<int>(kind));
  if (it != transforms.end()) return it->second;
  QORProfileRef src = EngineProfile(FourCC("sRGB")), dst = EngineProfile(Info(kind).destination);
  QORTransformRef t = EngineTransform(src, dst);
  TheEngine().releaseProfile(src);
  TheEngine().releaseProfile(dst);
  return transforms[static_cast<int>(kind)] = t;
}

cmsHTRANSFORM LcmsCaseTransform(Kind kind) {
  std::lock_guard<std::recursive_mutex> guard(gCacheLock);
  std::map<int, cmsHTRANSFORM>& transforms = gLcmsTransforms;
  auto it = transforms.find(static_cast<int>(kind));
  if (it != transforms.end()) return it->second;
  const CaseInfo& info = Info(kind);
  cmsHPROFILE src = LcmsProfile(FourCC("sRGB")), dst = LcmsProfile(info.destination);
  cmsHTRANSFORM t = cmsCreateTransform(src, info.lcmsIn, dst, info.lcmsOut, INTENT_PERCEPTUAL, 0);
  cmsCloseProfile(src);
  cmsCloseProfile(dst);
  return transforms[static_cast<int>(kind)] = t;
}

void EngineApply(Kind kind, const uint8_t* in, uint8_t* out, bool padded = false) {
  QORTransformRef t = CaseTransform(kind);
  const uint32_t n = static_cast<uint32_t>(FramePixels());
  uint32_t code = 0;
  if (padded) {
    Check(TheEngine().applyTransform(t, in, out, n, Info(kind).paddedIn, Info(kind).paddedOut, nullptr),
          "applying the transform");
    return;
  }
  switch (kind) {
    case Kind::kRGB8toRGB8:
      code = TheEngine().applyTransform(t, in, out, n, FourCC("rgb "), FourCC("rgb "), nullptr);
      break;
    case Kind::kRGB8toCMYK8:
      code = TheEngine().applyTransform(t, in, out, n, FourCC("rgb "), FourCC("cmyk"), nullptr);
      break;
    case Kind::kRGB16toRGB16:
    case Kind::kFloatRGBtoRGB: {
      const uint32_t bytes = kind == Kind::kRGB16toRGB16 ? 2 : 4;
      const BufferDescriptor src = Interleaved(in, bytes), dst = Interleaved(out, bytes);
      code = TheEngine().applyGeneral(t, &src, &dst, gFrame, gFrame, nullptr);
      break;
    }
  }
  Check(code, "applying the transform");
}

void ReleaseTransforms() {
  for (auto& [kind, t] : gTransforms) TheEngine().releaseTransform(t);
  for (auto& [kind, t] : gLcmsTransforms) cmsDeleteTransform(t);
  gTransforms.clear();
  gLcmsTransforms.clear();
  QORTerminate();
}

void LcmsApply(Kind kind, const uint8_t* in, uint8_t* out) {
  cmsDoTransform(LcmsCaseTransform(kind), in, out, static_cast<cmsUInt32Number>(FramePixels()));
}

void SetRate(benchmark::State& state) {
  state.counters["MP/s"] = benchmark::Counter(double(FramePixels()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void Throughput(benchmark::State& state, Kind kind, bool smooth, bool ours, bool padded = false) {
  const std::vector<uint8_t>& in = padded ? PaddedFrame(kind) : Frame(kind, smooth);
  std::vector<uint8_t> out(FramePixels() * (padded ? Info(kind).paddedOutBytes : Info(kind).outBytes));
  if (ours) {
    CaseTransform(kind);
  } else {
    LcmsCaseTransform(kind);
  }
  for (auto _ : state) {
    if (ours) {
      EngineApply(kind, in.data(), out.data(), padded);
    } else {
      LcmsApply(kind, in.data(), out.data());
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  SetRate(state);
}

// One transform from several threads, each on its own copy of the random frame; every
// thread's result must equal the one-thread result.
void Threaded(benchmark::State& state, Kind kind, bool ours) {
  static std::map<std::pair<int, bool>, std::vector<uint8_t>> reference;
  const std::vector<uint8_t>& frame = Frame(kind, false);
  const size_t outSize = FramePixels() * Info(kind).outBytes;
  if (state.thread_index() == 0) {
    auto key = std::make_pair(static_cast<int>(kind), ours);
    if (reference.find(key) == reference.end()) {
      std::vector<uint8_t> ref(outSize);
      if (ours) {
        EngineApply(kind, frame.data(), ref.data());
      } else {
        LcmsApply(kind, frame.data(), ref.data());
      }
      reference[key] = std::move(ref);
    }
  }
  std::vector<uint8_t> in = frame, out(outSize);
  for (auto _ : state) {
    if (ours) {
      EngineApply(kind, in.data(), out.data());
    } else {
      LcmsApply(kind, in.data(), out.data());
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  const std::vector<uint8_t>& ref = reference[std::make_pair(static_cast<int>(kind), ours)];
  if (out != ref) state.SkipWithError("a thread's result differs from the one-thread result");
  // The rate over all threads comes from the wall time per frame (see the summary).
}

// The machine's own scaling: an ALU-bound loop (no memory traffic) whose iterations take
// about as long as a frame of the engine, timed like Threaded.
void ReferenceLoop(benchmark::State& state) {
  uint64_t x = 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(state.thread_index());
  const uint64_t steps = FramePixels() * 8;
  for (auto _ : state) {
    for (uint64_t i = 0; i < steps; ++i) x = x * 6364136223846793005ull + 1442695040888963407ull;
    benchmark::DoNotOptimize(x);
  }
}

// Transform creation between profiles opened beforehand: 0 the engine's first request, 1 a
// second identical request made while the first transform is alive, 2 cmsCreateTransform,
// 3 the engine's first request together with its first apply of one pixel (the engine fills
// some working tables when a transform is first applied; Little CMS does all its work at
// creation).
void Creation(benchmark::State& state, uint32_t destination, int which) {
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    if (which == 2) {
      cmsHPROFILE src = LcmsProfile(FourCC("sRGB")), dst = LcmsProfile(destination);
      const Clock::time_point t0 = Clock::now();
      cmsHTRANSFORM t = cmsCreateTransform(src, TYPE_RGB_8, dst, destination == FourCC("pel5") ? TYPE_CMYK_8 : TYPE_RGB_8,
                                           INTENT_PERCEPTUAL, 0);
      const Clock::time_point t1 = Clock::now();
      state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
      cmsDeleteTransform(t);
      cmsCloseProfile(src);
      cmsCloseProfile(dst);
      continue;
    }
    QORProfileRef src = EngineProfile(FourCC("sRGB")), dst = EngineProfile(destination);
    const Clock::time_point t0 = Clock::now();
    QORTransformRef first = EngineTransform(src, dst);
    if (which == 3) {
      const uint8_t pixel[3] = {10, 200, 30};
      uint8_t result[4];
      Check(TheEngine().applyTransform(first, pixel, result, 1, FourCC("rgb "),
                                       destination == FourCC("pel5") ? FourCC("cmyk") : FourCC("rgb "), nullptr),
            "applying the transform");
    }
    const Clock::time_point t1 = Clock::now();
    QORTransformRef second = EngineTransform(src, dst);
    const Clock::time_point t2 = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(which == 1 ? t2 - t1 : t1 - t0).count());
    TheEngine().releaseTransform(second);
    TheEngine().releaseTransform(first);
    TheEngine().releaseProfile(src);
    TheEngine().releaseProfile(dst);
  }
}

// ---- the summary ----

struct Recorded {
  double rate = 0;     // MP/s
  double seconds = 0;  // per iteration
  bool error = false;
};
std::map<std::string, Recorded> gRecorded;

class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      Recorded r;
      r.error = run.error_occurred;
      auto it = run.counters.find("MP/s");
      if (it != run.counters.end()) r.rate = it->second.value;
      r.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      gRecorded[run.run_name.function_name + (run.threads > 1 ? "/threads:" + std::to_string(run.threads) : "")] = r;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

const Recorded* Find(const std::string& name) {
  auto it = gRecorded.find(name);
  return it == gRecorded.end() ? nullptr : &it->second;
}

void PrintSummary(int threads) {
  std::printf("\nSummary (frame %u x %u, one thread unless noted)\n", gFrame, gFrame);
  // Rates are pixels per second of each run's own CPU time (on a shared machine, wall time
  // also counts the waits for a core). "padded" is the engine on its padded layouts ('prgb',
  // 'PRGB', 'fRGB'; 'cmyk' out); the other columns use the host's packed layouts.
  std::printf("%-24s %-7s %10s %10s %10s %8s %8s %8s  %s\n", "case", "frame", "qor MP/s", "padded", "lcms MP/s",
              "ratio", "padded", "target", "met");
  const Kind kinds[] = {Kind::kRGB8toRGB8, Kind::kRGB8toCMYK8, Kind::kRGB16toRGB16, Kind::kFloatRGBtoRGB};
  for (Kind kind : kinds) {
    for (const char* frame : {"random", "smooth"}) {
      const std::string base = std::string(Info(kind).name) + "/" + frame;
      const Recorded* q = Find(base + "/qor");
      const Recorded* l = Find(base + "/lcms");
      const Recorded* p = Find(base + "/qor_padded");
      if (q == nullptr || l == nullptr || l->rate <= 0) continue;
      const double ratio = q->rate / l->rate;
      const bool random = std::string(frame) == "random";
      char padded[32] = "-", paddedRatio[32] = "-";
      if (p != nullptr && p->rate > 0) {
        std::snprintf(padded, sizeof padded, "%.1f", p->rate);
        std::snprintf(paddedRatio, sizeof paddedRatio, "%.2f", p->rate / l->rate);
      }
      std::printf("%-24s %-7s %10.1f %10s %10.1f %8.2f %8s %8s  %s\n", Info(kind).name, frame, q->rate, padded, l->rate,
                  ratio, paddedRatio, random ? (std::to_string(Info(kind).target).substr(0, 4) + "x").c_str() : "-",
                  random ? (ratio >= Info(kind).target ? "yes" : "NO") : "");
    }
  }
  for (const char* pair : {"matrix", "cmyk"}) {
    const std::string base = std::string("Create/sRGB_to_") + (std::string(pair) == "matrix" ? "TS98" : "pel5");
    const Recorded* first = Find(base + "/qor_first");
    const Recorded* second = Find(base + "/qor_second");
    const Recorded* lcms = Find(base + "/lcms");
    const Recorded* applied = Find(base + "/qor_first_and_apply");
    if (first == nullptr || second == nullptr || lcms == nullptr || applied == nullptr) continue;
    std::printf("%-24s creation: qor first %.1f us (with its first 1-pixel apply %.1f us), second %.2f us, lcms %.1f us;"
                " lcms/first %.2f (target 1.00x: %s), first/second %.1f (target 10x: %s)\n",
                base.c_str() + 7, first->seconds * 1e6, applied->seconds * 1e6, second->seconds * 1e6,
                lcms->seconds * 1e6,
                lcms->seconds / first->seconds, lcms->seconds >= first->seconds ? "yes" : "NO",
                first->seconds / second->seconds, first->seconds >= 10 * second->seconds ? "yes" : "NO");
  }
  // The reference loop's scaling is what this machine gives to any 8 threads right now.
  double machine = 0;
  {
    const Recorded* one = Find("Threads/reference_loop");
    const Recorded* many = Find("Threads/reference_loop/threads:" + std::to_string(threads));
    if (one != nullptr && many != nullptr && one->seconds > 0 && many->seconds > 0) {
      machine = one->seconds / many->seconds;
      std::printf("%-24s %d threads: scaling %.2fx\n", "reference ALU loop", threads, machine);
    }
  }
  for (Kind kind : {Kind::kRGB8toRGB8, Kind::kRGB8toCMYK8}) {
    for (const char* engine : {"qor", "lcms"}) {
      const std::string base = std::string("Threads/") + Info(kind).name + "/" + engine;
      const Recorded* one = Find(base);
      const Recorded* many = Find(base + "/threads:" + std::to_string(threads));
      if (one == nullptr || many == nullptr || one->seconds <= 0 || many->seconds <= 0) continue;
      // Iterations of all threads are counted together: the time per iteration is the wall
      // time per frame of the whole set.
      const double oneRate = FramePixels() / one->seconds / 1e6, manyRate = FramePixels() / many->seconds / 1e6;
      char versus[64] = "";
      if (machine > 0)
        std::snprintf(versus, sizeof versus, " (%.0f %% of the reference%s)", 100.0 * manyRate / oneRate / machine,
                      std::string(engine) == "qor" ? (manyRate / oneRate >= 0.95 * machine ? ", target 95 %: yes" : ", target 95 %: NO") : "");
      std::printf("%-24s %-4s %d threads: %.1f MP/s, 1 thread %.1f MP/s, scaling %.2fx%s%s\n", Info(kind).name, engine,
                  threads, manyRate, oneRate, manyRate / oneRate, versus,
                  many->error ? ", RESULTS DIFFER" : ", identical results");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool shortRun = false;
  for (int i = 1; i < argc; ++i) {
    const char* prefix = "--benchmark_min_time=";
    if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0 && std::atof(argv[i] + std::strlen(prefix)) < 0.1) {
      shortRun = true;
    }
  }
  if (const char* frame = std::getenv("QOR_BENCH_FRAME")) {
    gFrame = static_cast<uint32_t>(std::max(16, std::atoi(frame)));
  } else if (shortRun) {
    gFrame = 512;
  }
  const int threads = 8;

  // Creation first: the throughput cases keep their transforms alive, and a live equal
  // transform would serve the "first" request.
  for (uint32_t destination : {FourCC("TS98"), FourCC("pel5")}) {
    const std::string base = std::string("Create/sRGB_to_") + (destination == FourCC("pel5") ? "pel5" : "TS98");
    const char* names[] = {"/qor_first", "/qor_second", "/lcms", "/qor_first_and_apply"};
    for (int which = 0; which < 4; ++which) {
      // A fixed count: the second request takes microseconds, the set-up of each iteration far
      // longer, so a time-based count would run for minutes.
      benchmark::RegisterBenchmark((base + names[which]).c_str(), Creation, destination, which)
          ->Iterations(shortRun ? 3 : 100)
          ->UseManualTime()
          ->Unit(benchmark::kMicrosecond);
    }
  }
  const Kind kinds[] = {Kind::kRGB8toRGB8, Kind::kRGB8toCMYK8, Kind::kRGB16toRGB16, Kind::kFloatRGBtoRGB};
  for (Kind kind : kinds) {
    for (bool smooth : {false, true}) {
      for (bool ours : {true, false}) {
        const std::string name =
            std::string(Info(kind).name) + (smooth ? "/smooth" : "/random") + (ours ? "/qor" : "/lcms");
        benchmark::RegisterBenchmark(name.c_str(), Throughput, kind, smooth, ours, false)->Unit(benchmark::kMillisecond);
      }
    }
    const std::string padded = std::string(Info(kind).name) + "/random/qor_padded";
    benchmark::RegisterBenchmark(padded.c_str(), Throughput, kind, false, true, true)->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("Threads/reference_loop", ReferenceLoop)
      ->Threads(1)
      ->Threads(threads)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  for (Kind kind : {Kind::kRGB8toRGB8, Kind::kRGB8toCMYK8}) {
    for (bool ours : {true, false}) {
      const std::string name = std::string("Threads/") + Info(kind).name + (ours ? "/qor" : "/lcms");
      benchmark::RegisterBenchmark(name.c_str(), Threaded, kind, ours)
          ->Threads(1)
          ->Threads(threads)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
    }
  }

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary(threads);
  ReleaseTransforms();
  benchmark::Shutdown();
  return 0;
}

#else

#include <cstdio>

int main() {
  std::printf("engine_vs_lcms: built without Little CMS; nothing to compare\n");
  return 0;
}

#endif
