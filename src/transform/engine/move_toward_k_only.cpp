#include "transform/engine/move_toward_k_only.h"

#include <algorithm>
#include <cmath>

namespace {

float LargestMagnitude(float a, float b, float c, float d) {
  return std::max({std::fabs(a), std::fabs(b), std::fabs(c), std::fabs(d)});
}

// How far along v the point must go to meet the target w, with the hysteresis h; -98 for no
// direction, -97 for a move too long to take.
float Strength(float w, float v, float h) {
  if (v == 0.0f) return -98.0f;
  const float s = (w + h) / v;
  return s > 3.0f ? -97.0f : s;
}

float Reach(float w, float v) { return v == 0.0f ? 99.0f : w / v; }

}  // namespace

QORInks MoveTowardKOnly(const QORInks& p, float t, const QORInks& d, const QORInks& g) {
  // A point already heavier in black, or an axis whose black-only form adds colour ink,
  // stays as it is.
  if (g.k <= p.k || g.c - d.c > 0.0f || g.m - d.m > 0.0f || g.y - d.y > 0.0f) return p;
  const QORInks e{g.c - d.c, g.m - d.m, g.y - d.y, g.k - d.k};
  const float reach = LargestMagnitude(e.k, e.y, e.m, e.c);
  const float qc = p.c - d.c, qm = p.m - d.m, qy = p.y - d.y;
  const float mean = (qm + qc + qy) / 3.0f;
  // Colour ink that stands out from the point's own cast is removed more slowly, cyan least.
  const QORInks v{std::min(std::max(qc - mean, 0.0f) * reach * 2.3f + e.c, 0.0f),
                  std::min(std::max(qm - mean, 0.0f) * reach * 1.1f + e.m, 0.0f),
                  std::min(std::max(qy - mean, 0.0f) * reach * 0.5f + e.y, 0.0f), e.k};
  const float h = 1.6f * t;
  const QORInks w{g.c - p.c, g.m - p.m, g.y - p.y, g.k - p.k};
  if (LargestMagnitude(w.k, w.y, w.m, w.c) < h) return p;
  float sigma = std::max({Strength(w.c, v.c, h), Strength(w.m, v.m, h), Strength(w.y, v.y, h),
                          Strength(w.k, v.k, -h)});
  if (sigma >= -0.35f && sigma <= 0.35f) {
    const float r = sigma / 0.35f + 1.0f;
    sigma = r * r * 0.25f * 0.35f;
  }
  if (sigma <= 0.0f) return p;
  float a = std::min({sigma, Reach(w.c, v.c), Reach(w.m, v.m), Reach(w.y, v.y), Reach(w.k, v.k)});
  a = std::max(a, 0.0f);
  return {p.c + a * v.c, p.m + a * v.m, p.y + a * v.y, p.k + a * v.k};
}
