#pragma once
// CIE L* and relative luminance Y.

// L* on 0..100, Y on 0..1; both odd functions.
double LStarToY(double L) noexcept;
double YToLStar(double Y) noexcept;
