#pragma once
// Black point estimation for black point compensation: the darkest colour a profile renders
// as a source (its extreme device colours through the profile) and as a destination (a fit to
// the dark end of a Lab to device to Lab round trip along a neutral ramp). Black L is on the
// 15-bit+1 scale (32768 = L* 100), 0 for none. The profile entry points are declared with the
// profile queries that cache them (profile/profile_query_probes.h).

#include <cstdint>

class QORTransform;

// 'PLAB' pixel: pad, L, a, b.
struct QORLabPixel {
  uint16_t pad = 0;
  uint16_t L = 0;
  uint16_t a = 16384;
  uint16_t b = 16384;
};

// The darker of the transform's two extreme source colours in Lab (at most 16339); 0 for a
// source space without extremes. A given pixel starts as the Lab black and receives the
// chosen colour.
uint16_t BlackPointFromExtremes(QORTransform* toLab, QORLabPixel* pixel = nullptr);
// The black where a quadratic fitted to the dark part of the round trip's lightness curve
// reaches zero; initial is the black the ramp starts from.
uint16_t FitRoundTripBlack(QORTransform* roundTrip, const QORLabPixel& initial, uint32_t intent);
