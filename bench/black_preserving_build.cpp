// Building black-ink renderings: a 'ppok' CMYK to CMYK transform (16^4 grid) and a 'gr2k'
// RGB to CMYK transform (33^3 grid) through MakeColorTransform, with the plain transform
// already cached so that each iteration measures the sampling and the rework. Target: under
// 200 ms per 16^4 build (release preset).
//
// Profiles: Ghostscript's default CMYK (Debian libgs10-common) to the built-in 'pel5', and
// the built-in 'sRGB' to 'pel5'.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qor/fourcc.h"
#include "qor/interface2.h"
#include "qor/qor.h"
#include "qor_broker/qor_broker.h"

namespace {

// Times how long the engine needs to build a transform when a rendering option is set. Each
// benchmark passes two profiles and an option code to BuildLoop, which keeps a transform without
// options alive around the timed loop. Engine calls go through a table that TheEngine fills once,
// on first use, with procedures Proc finds in the broker.
template <class Fn>
Fn Proc(const char* method) {
  // "MakeBufferProfile" becomes "QOR_MakeBufferProfileProc2". The cast below checks nothing, so Fn
  // has to be the type that belongs to that name.
  const std::string name = std::string("QOR_") + method + "Proc2";
  Fn fn = reinterpret_cast<Fn>(QORBrokerLookup(QOR_INTERFACE2_NAME, method, name.c_str()));
  if (fn == nullptr) {
    std::fprintf(stderr, "black_preserving_build: the broker has no procedure %s\n", method);
    std::exit(1);
  }
  return fn;
}

struct Engine {
  QOR_ProfileFromCodeProc2 profileFromCode;
  QOR_MakeBufferProfileProc2 makeBufferProfile;
  QOR_MakeColorTransformProc2 makeTransform;
  QOR_UnReferenceTransformProc2 releaseTransform;
};

Engine& TheEngine() {
  static Engine engine = [] {
    QOREngineRef ref = nullptr;
    if (QORInitializeEx(&QORBrokerLookup, &ref, nullptr) != 1) {
      std::fprintf(stderr, "black_preserving_build: the engine did not start\n");
      std::exit(1);
    }
    // Values reach the fields by position, so this order must follow the declaration of Engine.
    return Engine{Proc<QOR_ProfileFromCodeProc2>("ProfileFromCode"),
                  Proc<QOR_MakeBufferProfileProc2>("MakeBufferProfile"),
                  Proc<QOR_MakeColorTransformProc2>("MakeColorTransform"),
                  Proc<QOR_UnReferenceTransformProc2>("UnReferenceTransform")};
  }();
  return engine;
}

// Laid out for the cast to QOROptionList in BuildLoop: a count, then that many entries, here one.
struct OptionList1 {
  uint32_t count;
  QOROptionEntry entries[1];
};

void BuildLoop(benchmark::State& state, QORProfileRef source, QORProfileRef destination, uint32_t option) {
  Engine& e = TheEngine();
  const OptionList1 list{1, {{option, 1}}};
  const auto* options = reinterpret_cast<const QOROptionList*>(&list);
  QORTransformRef plain = nullptr;
  if (e.makeTransform(&plain, source, destination, 1, nullptr) != 0) {
    state.SkipWithError("the plain transform failed");
    return;
  }
  for (auto _ : state) {
    QORTransformRef t = nullptr;
    if (e.makeTransform(&t, source, destination, 1, options) != 0) {
      // SkipWithError does not leave the loop by itself, hence the break.
      state.SkipWithError("the build failed");
      break;
    }
    // Released in each pass, because a live equal transform could serve the next request without a
    // build. The release counts in the measured time.
    e.releaseTransform(t);
  }
  e.releaseTransform(plain);
}

QORProfileRef Coded(uint32_t code) {
  QORProfileRef p = nullptr;
  TheEngine().profileFromCode(&p, code);
  return p;
}

void BM_PreserveBlackCMYK(benchmark::State& state) {
  std::ifstream in("/usr/share/color/icc/ghostscript/default_cmyk.icc", std::ios::binary);
  // Static, so the file is read once although the library may call this function several times
  // with different iteration counts.
  static const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
  if (bytes.empty()) {
    state.SkipWithError("Ghostscript's default_cmyk.icc is not installed");
    return;
  }
  QORProfileRef source = nullptr;
  TheEngine().makeBufferProfile(&source, bytes.data(), uint32_t(bytes.size()));
  BuildLoop(state, source, Coded(FourCC("pel5")), FourCC("ppok"));
}

void BM_KOnlyRGBToCMYK(benchmark::State& state) {
  BuildLoop(state, Coded(FourCC("sRGB")), Coded(FourCC("pel5")), FourCC("gr2k"));
}

}  // namespace

BENCHMARK(BM_PreserveBlackCMYK)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KOnlyRGBToCMYK)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
