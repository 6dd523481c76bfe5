#pragma once
// The blend that lets colours near the neutral or black axis drift toward the black-only
// rendering of their axis point, fading out with the distance from the axis.

#include <cstdint>

// Ink fractions in [0, 1] (0 no ink), in the order cyan, magenta, yellow, black.
struct QORInks {
  float c, m, y, k;
  float& operator[](uint32_t i) noexcept { return i == 0 ? c : i == 1 ? m : i == 2 ? y : k; }
  float operator[](uint32_t i) const noexcept { return i == 0 ? c : i == 1 ? m : i == 2 ? y : k; }
};

// p: the point's inks; t: its distance from the axis; d: the ordinary inks of its axis point;
// g: the black-only inks of that axis point.
QORInks MoveTowardKOnly(const QORInks& p, float t, const QORInks& d, const QORInks& g);
