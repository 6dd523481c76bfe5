#include "transform/engine/curve_tags.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "profile/profile_tag_stream.h"
#include "qor/fourcc.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "transform/engine/table_1d_makers.h"
#include "transform/engine/tag_reading.h"

namespace {

// Without the formula the table is the curve; the monotonic repair keeps its ends.
void FinishTable(ICCStepSmall1DTable& t, bool overRange, bool repair) {
  if (!overRange && repair) MakeStrictlyIncreasing(t, true);
}

}  // namespace

ICCStepSmall1DTable* MakeGammaCurveStep(QORGlobals* engine, uint32_t channel, double g, bool overRange,
                                        bool repair) {
  if (!(g > 0.0)) ThrowQORError(QOR_ERR_BPRO);
  const uint32_t variant = overRange ? (g == 0.5 ? 2 : 1) : 0;
  std::unique_ptr<ICCStepSmall1DTable> t(MakeSmall1DTableStep(engine, channel, variant));
  for (uint32_t i = 0; i <= 2048; ++i) t->SetEntry(i, std::pow(i / 2048.0, g));
  if (overRange) t->CurveParameters()[0] = static_cast<float>(g);
  FinishTable(*t, overRange, repair);
  return t.release();
}

ICCStepSmall1DTable* MakeParametricCurveStep(QORGlobals* engine, uint32_t channel, double g, double a,
                                             double b, double c, bool overRange, bool repair) {
  if (!(g > 0.0) || a == 0.0) ThrowQORError(QOR_ERR_BPRO);
  std::unique_ptr<ICCStepSmall1DTable> t(MakeSmall1DTableStep(engine, channel, overRange ? 3 : 0));
  const double root = -b / a;
  for (uint32_t i = 0; i <= 2048; ++i) {
    const double x = i / 2048.0;
    const double s = a * x + b;
    t->SetEntry(i, x >= root && s > 0.0 ? std::pow(s, g) + c : c);
  }
  if (overRange) {
    float* k = t->CurveParameters();
    k[0] = float(g), k[1] = float(a), k[2] = float(b), k[3] = float(c);
    const double y0 = root > 0.0 ? c : std::pow(std::max(0.0, b), g) + c;
    k[7] = float(2.0 * y0);
  }
  FinishTable(*t, overRange, repair);
  return t.release();
}

ICCStepSmall1DTable* MakeSegmentedParametricCurveStep(QORGlobals* engine, uint32_t channel, double g, double a,
                                                      double b, double c, double d, double e, double f,
                                                      bool overRange, bool repair) {
  if (!(g > 0.0)) ThrowQORError(QOR_ERR_BPRO);
  std::unique_ptr<ICCStepSmall1DTable> t(MakeSmall1DTableStep(engine, channel, overRange ? 4 : 0));
  for (uint32_t i = 0; i <= 2048; ++i) {
    const double x = i / 2048.0;
    double y;
    if (x < d) {
      y = c * x + f;
    } else {
      const double s = a * x + b;
      y = s > 0.0 ? std::pow(s, g) + e : e;
    }
    t->SetEntry(i, y);
  }
  if (overRange) {
    float* k = t->CurveParameters();
    const double p[7] = {g, a, b, c, d, e, f};
    for (int i = 0; i < 7; ++i) k[i] = float(p[i]);
    const double y0 = d <= 0.0 ? std::pow(std::max(0.0, b), g) + e : f;
    k[7] = float(2.0 * y0);
  }
  FinishTable(*t, overRange, repair);
  return t.release();
}

ICCStep1DTable* MakeCurveTagStep(QORProfile* profile, uint32_t offset, uint32_t& bytes, uint32_t channel,
                                 bool overRange, bool repair) {
  QORGlobals* engine = profile->Engine();
  QORProfileTagStream stream(profile, offset, bytes);
  const uint32_t type = stream.ReadU32();
  if (type == FourCC("curv")) {
    SkipBytes(stream, 4);
    const uint32_t n = stream.ReadU32();
    if (n > 65536) ThrowQORError(QOR_ERR_BPRO);
    void* block = engine->Allocate(uint64_t(n) * 2);
    struct Release {
      QORGlobals* e;
      void* b;
      ~Release() { e->Free(b); }
    } release{engine, block};
    auto* samples = static_cast<uint16_t*>(block);
    stream.ReadU16Array(n, samples);
    bytes = 12 + 2 * n;
    const bool fit = profile->Header().deviceClass != FourCC("link");
    if (n <= 2048) return MakeSmallTableFromCurve(engine, channel, n, samples, overRange, fit);
    return MakeLargeTableFromCurve(engine, channel, n, samples, overRange, fit);
  }
  if (type == FourCC("para")) {
    SkipBytes(stream, 4);
    const uint16_t function = stream.ReadU16();
    SkipBytes(stream, 2);
    static constexpr uint32_t kCounts[5] = {1, 3, 4, 5, 7};
    if (function > 4) ThrowQORError(QOR_ERR_BPRO);
    const uint32_t count = kCounts[function];
    bytes = 12 + 4 * count;
    double p[7] = {};
    for (uint32_t i = 0; i < count; ++i) p[i] = static_cast<int32_t>(stream.ReadU32()) / 65536.0;
    switch (function) {
      case 0: return MakeGammaCurveStep(engine, channel, p[0], overRange, repair);
      case 1:
      case 2: return MakeParametricCurveStep(engine, channel, p[0], p[1], p[2], p[3], overRange, repair);
      default:
        return MakeSegmentedParametricCurveStep(engine, channel, p[0], p[1], p[2], p[3], p[4], p[5], p[6], overRange,
                                                repair);
    }
  }
  ThrowQORError(QOR_ERR_BPRO);
}
