/*
 * Builds curve steps in two stages: a maker allocates a small or large table for the channel and
 * fills its entries, then a repair or a fitted continuation is applied to them. Sampled curves go
 * through linear interpolation, and a single sample is handed on to the gamma maker. With the
 * over-range flag the step gets a variant other than 0, except for the identity made from zero
 * samples, and the maker also stores formula or continuation parameters. A unique_ptr holds the
 * step until it is released to the caller, so a throw during filling destroys it.
 */
#include "transform/engine/table_1d_makers.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "profile/profile_tag_stream.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"

namespace {

// The first index of a flat tail: walks down from last while E(k - 1) = E(k), to 30 at most.
uint32_t FlatTailStart(const ICCStep1DTable& t) {
  uint32_t k = t.EndIndex();
  while (k > 30 && t.GetEntry(k - 1) == t.GetEntry(k)) --k;
  return k;
}

// Fills the entries of t from the samples (steps 3 and 4 of the curve rule).
void FillFromCurve(ICCStep1DTable& t, uint32_t count, const uint16_t* s, bool overRange) {
  // Segments lo to hi - 1 are the ones used for interpolation. Without over-range, runs of 0 or
  // 65535 at either end are cut off, and the entries there extend the nearest kept segment as a
  // straight line, so a clipped end gets a slope. Samples 0, 0, 65535 give lo = 1; entry 0 has p =
  // 0, j = 1 and becomes 0 + 1 · (0 - 1) = -1, while entry 1024 at p = 1 is 0.
  uint32_t lo = 0, hi = count - 1;
  if (!overRange) {
    if (s[0] == 0 || s[0] == 65535)
      while (lo < count - 2 && s[lo + 1] == s[0]) ++lo;
    const uint16_t top = s[count - 1];
    if (top == 0 || top == 65535)
      while (hi - 1 > lo + 1 && s[hi - 1] == top) --hi;
  }
  const uint32_t last = t.EndIndex();
  const double span = count - 1;
  for (uint32_t i = 0; i <= last; ++i) {
    const double p = double(i) / last * span;
    int64_t j = static_cast<int64_t>(p);
    // At the last entry p equals count - 1, so j must step back to hi - 1 to keep s[j + 1] inside
    // the samples; p - j is then 1 and yields the last sample when no tail was cut.
    j = std::min<int64_t>(j, int64_t(hi) - 1);
    j = std::max<int64_t>(j, lo);
    const double a = s[j] / 65535.0, b = s[j + 1] / 65535.0;
    t.SetEntry(i, a + (b - a) * (p - j));
  }
}

// Median of the 21 slopes ending at index top, each scaled by last; indices below the table
// read entry 0.
double MedianSlope(const ICCStep1DTable& t, int64_t top) {
  const double last = t.EndIndex();
  auto at = [&](int64_t i) { return t.GetEntry(static_cast<uint32_t>(std::clamp<int64_t>(i, 0, t.EndIndex()))); };
  double slopes[21];
  for (int k = 0; k <= 20; ++k) slopes[k] = (at(top - k) - at(top - k - 1)) * last;
  // The middle of 21 sorted values sits at index 10, so a few outlying differences, such as a
  // single jump between entries, do not move the result.
  std::sort(slopes, slopes + 21);
  return slopes[10];
}

// Fits y = (a·x)^g + c so that it meets the table at entry L in value and estimated slope. Two
// median slopes, window entries apart, give the curvature from which g follows; a then comes from
// the slope and c from the entry value. The window must not be 0. The entries stay as they are;
// the limit index and the four continuation values are written.
void FitContinuation(ICCStep1DTable& t, bool findTail, uint32_t window) {
  const uint32_t last = t.EndIndex();
  const uint32_t L = findTail ? FlatTailStart(t) : last;
  t.SetLimitIndex(L);
  const double base = double(L) / last;
  const double s1 = MedianSlope(t, L);
  const double s2 = MedianSlope(t, int64_t(L) - window);
  // For a power law, slope' / slope = (g - 1) / x, hence g = x · slope' / slope + 1. With y = x²
  // in 2049 entries, s1 = 4075/2048 and s2 = 4055/2048; their difference times 2048/10 is 2.0, and
  // 2.0 / 1.98975 + 1 gives g of about 2.005. A zero s1 would divide by zero and is kept out.
  const double g = s1 == 0.0 ? 1.0 : (s1 - s2) * last / window * base / s1 + 1.0;
  float* power = t.PowerContinuation();
  double gg, a, c;
  if (s1 > 0.0 && g >= 0.1 && g <= 10.0) {
    gg = g;
    const float rise = std::pow(static_cast<float>(base), static_cast<float>(g - 1.0));
    // The slope g · a^g · x^(g - 1) is solved for a at x = base, and the offset c then closes the
    // remaining gap to the entry at L.
    a = std::pow((s1 / g) / rise, 1.0 / g);
    c = t.GetEntry(L) - std::pow(static_cast<float>(a * base), static_cast<float>(g));
  } else if (s1 > 0.0) {
    gg = 1.0, a = 1.0, c = 0.0;
  } else {
    // A top that does not rise continues as the constant E(L), since a = 0 removes x from the
    // formula.
    gg = 1.0, a = 0.0, c = t.GetEntry(L);
  }
  power[0] = static_cast<float>(gg);
  power[1] = static_cast<float>(a);
  power[2] = 0.0f;
  power[3] = static_cast<float>(c);
}

// Without the formula the table is the curve; the monotonic repair keeps its ends.
void FinishTable(ICCStepSmall1DTable& t, bool overRange, bool repair) {
  if (!overRange && repair) MakeStrictlyIncreasing(t, true);
}

}  // namespace

ICCStepSmall1DTable* MakeScaledSmallTable(QORGlobals* engine, uint32_t channel, double scale, bool overRange) {
  std::unique_ptr<ICCStepSmall1DTable> t(MakeSmall1DTableStep(engine, channel, overRange ? 5 : 0));
  for (uint32_t i = 0; i <= 2048; ++i) t->SetEntry(i, i / 2048.0 * scale);
  if (overRange) {
    // SetEntry clamps at 2, so a large scale leaves a flat tail, and the limit index marks where
    // it begins. With scale 3, entry 1365 is 1.9995 and entry 1366 is clamped to 2, so the limit
    // is 1366 while the continuation still follows 3·x.
    t->SetLimitIndex(FlatTailStart(*t));
    float* power = t->PowerContinuation();
    power[0] = 1.0f;
    power[1] = static_cast<float>(scale);
    power[2] = 0.0f;
    power[3] = 0.0f;
  }
  return t.release();
}

ICCStep1DTable* MakeSmallTableFromCurve(QORGlobals* engine, uint32_t channel, uint32_t count,
                                        const uint16_t* samples, bool overRange, bool fit) {
  if (count == 0) {
    std::unique_ptr<ICCStepSmall1DTable> t(MakeSmall1DTableStep(engine, channel, 0));
    ResetToIdentity(*t);
    return t.release();
  }
  // The single sample is a gamma with 8 fraction bits: 256 means 1.0 and 563 about 2.2. A sample
  // of 0 gives gamma 0, which MakeGammaCurveStep refuses with an error.
  if (count == 1) return MakeGammaCurveStep(engine, channel, samples[0] / 256.0, overRange, false);
  std::unique_ptr<ICCStepSmall1DTable> t(MakeSmall1DTableStep(engine, channel, overRange ? 5 : 0));
  FillFromCurve(*t, count, samples, overRange);
  if (overRange) FitPowerContinuation(*t, fit);
  return t.release();
}

ICCStep1DTable* MakeLargeTableFromCurve(QORGlobals* engine, uint32_t channel, uint32_t count,
                                        const uint16_t* samples, bool overRange, bool fit) {
  // One sample or none has no segment to interpolate; the small maker's reading applies.
  if (count < 2) return MakeSmallTableFromCurve(engine, channel, count, samples, overRange, fit);
  // The last index is count, so the table has count + 1 entries and the samples are resampled onto
  // x = i/count, not copied one to one.
  std::unique_ptr<ICCStepLarge1DTable> t(new (engine) ICCStepLarge1DTable(engine, channel, count, overRange ? 5 : 0));
  FillFromCurve(*t, count, samples, overRange);
  if (overRange) FitPowerContinuationLarge(*t, fit);
  return t.release();
}

// Ten entries are 2048 / 200 rounded down, the same share of the table that the large version
// uses.
void FitPowerContinuation(ICCStepSmall1DTable& table, bool findTail) { FitContinuation(table, findTail, 10); }

void FitPowerContinuationLarge(ICCStepLarge1DTable& table, bool findTail) {
  // A window of at least one entry: the slope difference is divided by it.
  FitContinuation(table, findTail, std::max<uint32_t>(table.EndIndex() / 200, 1));
}

void ResetToIdentity(ICCStepSmall1DTable& table) {
  for (uint32_t i = 0; i <= 2048; ++i) table.SetEntry(i, i / 2048.0);
}

void MakeStrictlyIncreasing(ICCStepSmall1DTable& t, bool keepEnds) {
  if (t.Variant() != 0 && t.Variant() != 5) return;
  // A falling table is turned round, repaired as a rising one and turned back. After the first
  // Reverse its ends are in rising order, so the nested call does not come here again.
  if (t.IsDecreasing()) {
    t.Reverse();
    MakeStrictlyIncreasing(t, true);
    t.Reverse();
    return;
  }
  // 1.0 in fixed units of 20 fraction bits. A table that passes both 0 and 1 at its ends is left
  // unchanged by the test below.
  constexpr int32_t kOne = 1048576;
  if (t.GetEntryFixed(0) < 0 && t.GetEntryFixed(2048) > kOne) return;
  int32_t lo = 0, hi = 2048;
  if (!keepEnds) {
    // Without keepEnds the flat runs at both ends stay outside the repair, apart from the one
    // entry of each that borders the slope. In a constant table lo stays 2048 and the last entry
    // alone is clamped to [0, 1].
    lo = 2048;
    for (int32_t i = 0; i < 2048; ++i)
      if (t.GetEntryFixed(i) != t.GetEntryFixed(i + 1)) {
        lo = i;
        break;
      }
    while (hi - 1 > lo && t.GetEntryFixed(hi) == t.GetEntryFixed(hi - 1)) --hi;
  }
  if (lo > hi) return;
  const int32_t end = std::clamp(t.GetEntryFixed(hi), 0, kOne);
  for (int32_t i = lo; i <= hi; ++i) {
    int32_t y = t.GetEntryFixed(i);
    if (i > lo) {
      const int32_t p = t.GetEntryFixed(i - 1);
      y = std::max(p + 16, std::min(y, p + 16384));
    }
    // The bound towards the end value is applied after the one from the previous entry, so it wins
    // and the last entry lands on end. Ten entries before an end of 1048576, y is held between
    // 884736 and 1048416, which leaves room for steps of 16 to 16384 up to the end.
    y = std::max(end - 16384 * (hi - i), std::min(y, end - 16 * (hi - i)));
    t.SetEntryFixed(i, std::clamp(y, 0, kOne));
  }
}

void SmoothSmallTable(ICCStepSmall1DTable& t, uint32_t radius, uint32_t passes) {
  if (t.IsIdentity()) return;
  auto fixed = [&](int32_t i) { return t.GetEntryFixed(static_cast<uint32_t>(i)); };
  // Smoothing covers lo to hi, the part between a flat start and a flat tail, so the flat runs are
  // not rounded into the slope. A table with no more than a single step between its flat parts is
  // left as it is.
  int32_t lo = 0, hi = 2048;
  if (fixed(0) == fixed(1)) {
    lo = -1;
    for (int32_t i = 1; i < 2047; ++i)
      if (fixed(i) != fixed(i + 1)) {
        lo = i;
        break;
      }
    if (lo < 0) return;
  }
  if (fixed(2047) == fixed(2048)) {
    while (hi > lo + 1 && fixed(hi - 1) == fixed(hi)) --hi;
    if (hi <= lo + 1) return;
  }
  // The radius is capped at the length of the range so that a mirrored index, such as 2·lo - k,
  // still falls between lo and hi.
  const int32_t r = static_cast<int32_t>(std::min<uint32_t>(radius, uint32_t(hi - lo)));
  const int64_t w = 2 * int64_t(r) + 1;
  if (passes < 1) return;
  std::vector<int32_t> values(2049), next(2049);
  for (int32_t i = 0; i <= 2048; ++i) values[i] = fixed(i);
  auto at = [&](int32_t k) -> int64_t {
    // Beyond an end the curve is continued by point reflection through the end value, which keeps
    // the slope there. With values 100, 110, 130 from lo on, the two places before lo read 90 and
    // 70.
    if (k < lo) return 2 * int64_t(values[lo]) - values[std::clamp(2 * lo - k, 0, 2048)];
    if (k > hi) return 2 * int64_t(values[hi]) - values[std::clamp(2 * hi - k, 0, 2048)];
    return values[k];
  };
  for (uint32_t pass = 0; pass < passes; ++pass) {
    next = values;
    // The reflected pairs around lo cancel to twice values[lo], so the first window sum is w ·
    // values[lo] without a loop. The added r is half of w rounded down and makes the division
    // round to nearest for sums that are not negative.
    int64_t sum = w * values[lo] + r;
    for (int32_t i = lo; i <= hi; ++i) {
      next[i] = static_cast<int32_t>(std::clamp<int64_t>(sum / w, -16384, 1064960));
      if (i == hi) break;
      // The window slides by dropping one value and adding one, so the cost does not grow with the
      // radius. Both are read from values, not next, so a pass never averages its own results.
      sum -= at(i - r);
      sum += at(i + r + 1);
    }
    values.swap(next);
  }
  for (int32_t i = lo; i <= hi; ++i) t.SetEntryFixed(uint32_t(i), values[i]);
}

ICCStepSmall1DTable* MakeGammaCurveStep(QORGlobals* engine, uint32_t channel, double g, bool overRange,
                                        bool repair) {
  // Written as a negated comparison so that a NaN exponent is refused as well.
  if (!(g > 0.0)) ThrowQORError(QOR_ERR_BPRO);
  // Variant 2 is chosen for the exponent 0.5 and variant 1 for the others; both store g as the
  // first curve parameter.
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
    // The test on s keeps std::pow away from a negative base. With g = 2, a = 1, b = -0.5 and c =
    // 0.1 the root is 0.5: x = 0.25 gives 0.1 and x = 0.75 gives 0.0625 + 0.1 = 0.1625.
    t->SetEntry(i, x >= root && s > 0.0 ? std::pow(s, g) + c : c);
  }
  if (overRange) {
    float* k = t->CurveParameters();
    k[0] = float(g), k[1] = float(a), k[2] = float(b), k[3] = float(c);
    // y0 is the curve at x = 0: c when the power part starts above 0, else b^g + c. Its double is
    // stored as the mirror value.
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
    // The sample at d belongs to the power part. With d = 0.04045, entry 82 (x = 0.04004) is still
    // linear and entry 83 (x = 0.04053) is the first on the power curve.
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
    // The value at x = 0 lies on the linear part, and so is f, unless d is 0 or less; then the
    // power part applies at 0 too.
    const double y0 = d <= 0.0 ? std::pow(std::max(0.0, b), g) + e : f;
    k[7] = float(2.0 * y0);
  }
  FinishTable(*t, overRange, repair);
  return t.release();
}
