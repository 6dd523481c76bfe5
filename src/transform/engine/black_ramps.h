#pragma once
// Lightness ramps of single inks and the matches between them, for the black-preserving
// transforms. Luminances are 'PXYZ' Y words; step 0 of a ramp is full ink.

#include <cstdint>

// Takes the ramp's own black out in proportion to the ink, so that it starts at 0. Signed
// and clamped to [0, 65535]: a ramp that does not rise cannot wrap.
void RemoveRampBlack(int32_t* y, uint32_t count);

// For each of the 16 source steps the 'CMYK' word of the destination ink whose 256-step
// ramp has the same luminance; a source step lighter than every destination step gets no
// ink, a flat stretch of the destination ramp the stretch's start.
void MatchInkRamps(const int32_t ys[16], const int32_t yd[256], uint16_t map[16]);

// The black ink (x 65535) whose luminance on the 256-step black ramp ky is y: full ink below
// ky[0], none at or above ky[255].
uint16_t BlackInkForLuminance(int32_t y, const int32_t ky[256]);

// The factor that moves luminances toward white so that the RGB black yb gets the luminance
// kb of full black ink; 1 when the RGB black is not darker than white.
double BlackRescaleFactor(double kb, double yb);
// v moved toward white (32768) by the factor, truncated and kept inside a u16.
uint16_t RescaleTowardWhite(uint16_t v, double factor);
