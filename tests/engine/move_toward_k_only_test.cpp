/*
 * Pins down where MoveTowardKOnly moves a set of inks and where it must hand it back unchanged. A
 * table holds exact results: the axis inks become the black-only inks, while the other three
 * inputs come back as they went in. A second test takes a point close to the axis and checks the
 * direction of the move and the 0..1 range, not exact values.
 */
#include "transform/engine/move_toward_k_only.h"

#include <gtest/gtest.h>

namespace {

void ExpectInks(const QORInks& got, const QORInks& want, const char* what) {
  for (uint32_t ch = 0; ch < 4; ++ch) EXPECT_NEAR(got[ch], want[ch], 1e-6f) << what << " channel " << ch;
}

TEST(MoveTowardKOnly, Cases) {
  const QORInks axis{0.30f, 0.25f, 0.25f, 0.20f};
  const QORInks kOnly{0.0f, 0.0f, 0.0f, 0.70f};
  struct Case {
    const char* what;
    QORInks p;
    float t;
    QORInks d, g;
    QORInks expected;
  } cases[] = {
      {"the axis point goes to black alone", axis, 0.0f, axis, kOnly, kOnly},
      {"more black than the target keeps its inks", {0.3f, 0.2f, 0.1f, 0.8f}, 0.0f, axis, kOnly,
       {0.3f, 0.2f, 0.1f, 0.8f}},
      {"a black-only form that adds colour ink changes nothing", {0.3f, 0.2f, 0.1f, 0.1f}, 0.0f, axis,
       {0.35f, 0.0f, 0.0f, 0.7f}, {0.3f, 0.2f, 0.1f, 0.1f}},
      // h = 1.6 exceeds every ink difference.
      {"far from the axis nothing moves", {0.9f, 0.1f, 0.1f, 0.2f}, 1.0f, axis, kOnly, {0.9f, 0.1f, 0.1f, 0.2f}},
  };
  for (const Case& c : cases) ExpectInks(MoveTowardKOnly(c.p, c.t, c.d, c.g), c.expected, c.what);
}

// Near the axis the point moves part of the way: black grows, colour inks shrink, and nothing
// leaves [0, 1].
TEST(MoveTowardKOnly, NearTheAxisMovesPartOfTheWay) {
  const QORInks axis{0.30f, 0.25f, 0.25f, 0.20f};
  const QORInks kOnly{0.0f, 0.0f, 0.0f, 0.70f};
  // This differs from the axis inks by 0.04, 0, -0.03 and 0, close enough for a partial move.
  const QORInks p{0.34f, 0.25f, 0.22f, 0.20f};
  const QORInks r = MoveTowardKOnly(p, 0.1f, axis, kOnly);
  EXPECT_GT(r.k, p.k);
  EXPECT_LT(r.k, kOnly.k);
  EXPECT_LT(r.c, p.c);
  EXPECT_LE(r.m, p.m);
  for (uint32_t ch = 0; ch < 4; ++ch) {
    EXPECT_GE(r[ch], 0.0f);
    EXPECT_LE(r[ch], 1.0f);
  }
}

}  // namespace
