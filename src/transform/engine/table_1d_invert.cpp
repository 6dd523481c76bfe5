// Inversion of per-channel curves: tables numerically, formulas by their parameters.
#include <algorithm>
#include <cmath>
#include <vector>

#include "runtime/qor_exception.h"
#include "transform/engine/table_1d_step.h"

// Swaps the axes of a rising table. The running maximum removes dips, so that w never falls and
// can be searched in one pass. Callers turn falling tables round first.
void ICCStep1DTable::InvertEntries() {
  const uint32_t last = EndIndex();
  std::vector<double> w(size_t(last) + 2);
  double running = GetEntry(0);
  for (uint32_t k = 0; k <= last; ++k) {
    running = std::max(running, GetEntry(k));
    w[k] = std::clamp(running, -1.0, 2.0);
  }
  // The extra entry lets w[k + 1] be read when k is the last index.
  w[last + 1] = w[last];
  constexpr double kMinimumRise = 1.0 / 1048576.0;
  uint32_t k = 0;
  for (uint32_t u = 0; u <= last; ++u) {
    // y grows with u, so k never has to move back. Entries 0, 0.25, 1 show the result for y = 0.5:
    // k = 1, the rise is 0.75, and the new entry is 0.5 + 0.25/(0.75·2) = 0.667.
    const double y = double(u) / last;
    while (k < last && y >= w[k + 1]) ++k;
    // The minimum keeps a flat stretch from dividing by zero.
    const double d = std::max(w[k + 1] - w[k], kMinimumRise);
    SetEntry(u, double(k) / last + (y - w[k]) / (d * last));
  }
}

// Has to run after InvertEntries, because both the limit and the flat fallback read the inverted
// entries.
void ICCStep1DTable::InvertContinuation() {
  const uint32_t last = EndIndex();
  uint32_t limit = last;
  while (limit > 2 && GetEntry(limit - 1) == 1.0 && GetEntry(limit - 1) == GetEntry(limit - 2)) --limit;
  SetLimitIndex(limit);
  float* p = PowerContinuation();
  const float g = p[0], a = p[1], b = p[2], c = p[3];
  const float ag = std::pow(a, g);
  // Solves y = (a·x + b)^g + c for x in the same form. With g = 2, a = 2, b = 1, c = 0 this gives
  // 0.5, 0.25, 0, -0.5, which takes 9 back to 1.
  const float inverted[4] = {1.0f / g, 1.0f / ag, -c / ag, -b / a};
  bool finite = a != 0.0f && ag != 0.0f;
  for (float v : inverted) finite = finite && std::isfinite(v);
  if (!finite) {
    // A flat continuation has no inverse: hold the inverted table's value at the limit.
    p[0] = 1.0f, p[1] = 0.0f, p[2] = 0.0f, p[3] = static_cast<float>(GetEntry(limit));
    return;
  }
  std::copy(inverted, inverted + 4, p);
}

namespace {

// The kernel's variant-4 formula for x >= 0, in double precision.
double EvaluateLinearSegmentFormula(const float* k, double x) {
  if (x < k[4]) return k[3] * x + k[6];
  // A negative base would make pow return NaN for a fractional exponent, so the power part counts
  // as 0 there.
  const double s = k[1] * x + k[2];
  return s < 0.0 ? k[5] : std::pow(s, double(k[0])) + k[5];
}

}  // namespace

void ICCStepSmall1DTable::Invert() {
  float* k = curve_;
  switch (variant_) {
    case 0:
    case 1:
    case 5:
      // Written as a negated comparison so that NaN is refused too.
      if (variant_ == 1 && !(k[0] > 0.0f)) ThrowQORError(QOR_ERR_BPRO);
      // InvertEntries needs a rising curve. Mirroring the input makes a falling one rise, and the
      // complement of that inverse is the inverse of the original.
      if (IsDecreasing()) {
        Reverse();
        Invert();
        Complement();
        return;
      }
      InvertEntries();
      if (variant_ == 5) InvertContinuation();
      if (variant_ == 1) k[0] = 1.0f / k[0];
      return;
    case 2:
      if (!(k[0] > 0.0f)) ThrowQORError(QOR_ERR_BPRO);
      InvertEntries();
      k[0] = 1.0f / k[0];
      SetVariant(1);
      return;
    case 3:
    case 4: {
      // Copied out first, since k is overwritten with the inverse below.
      const double g = k[0], a = k[1], b = k[2], c = k[3], d = k[4], e = k[5], f = k[6];
      const double ag = std::pow(a, g);
      // A zero (or unusable) slope makes the power part constant; its inverse is the point
      // where the constant begins.
      const bool flat = !(ag != 0.0 && std::isfinite(1.0 / ag) && std::isfinite(b / a));
      double n[8];
      n[0] = 1.0 / g;
      n[1] = flat ? 0.0 : 1.0 / ag;
      if (variant_ == 3) {
        n[2] = flat ? 0.0 : -c / ag;
        n[3] = 0.0;
        n[4] = c;
        n[5] = flat ? 0.0 : -b / a;
        n[6] = 0.0;
        n[7] = c <= 0.0 ? 2.0 * (std::pow(std::max(n[2], 0.0), n[0]) + n[5]) : 0.0;
      } else {
        n[2] = flat ? 0.0 : -e / ag;
        n[5] = flat ? d : -b / a;
        // The linear part is inverted on its own, up to the value it reaches at d. With c = 0.5, d
        // = 0.1, f = 0 the slope is 2 and the new boundary 0.05, so 0.04 goes back to 0.08. A zero
        // slope gives the constant 0.
        n[3] = c != 0.0 ? 1.0 / c : 0.0;
        n[6] = c != 0.0 ? -f / c : 0.0;
        n[4] = c * d + f;
        n[7] = n[4] <= 0.0 ? 2.0 * (std::pow(std::max(n[2], 0.0), n[0]) + n[5]) : 2.0 * n[6];
      }
      for (int i = 0; i < 8; ++i) k[i] = static_cast<float>(n[i]);
      SetVariant(4);
      // The table follows the formula, so that table operations see the inverse too.
      for (uint32_t i = 0; i <= kLast; ++i) SetEntry(i, EvaluateLinearSegmentFormula(k, i / 2048.0));
      return;
    }
    default:
      return;
  }
}

void ICCStepLarge1DTable::Invert() {
  if (IsDecreasing()) {
    Reverse();
    Invert();
    Complement();
    return;
  }
  InvertEntries();
  if (variant_ == 5) InvertContinuation();
}
