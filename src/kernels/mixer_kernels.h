#pragma once
// Mixer kernels (slots 176..180): blend a colour into 'PXYZ' pixels in place, weighted by a
// gray mask. Colours are one 'PXYZ' pixel {pad, X, Y, Z}; only X, Y and Z are blended.

#include <cstdint>

void SpotMixKernel8(const uint8_t* mask, uint16_t* image, uint32_t count, const uint16_t* colour,
                    uint16_t opacity, const uint16_t* ramp);
void SpotMixKernel15(const uint16_t* mask, uint16_t* image, uint32_t count, const uint16_t* colour,
                     uint16_t opacity, const uint16_t* ramp);
// tintTable: 256 entries {weight, X, Y, Z}.
void TintMixKernel(const uint8_t* mask, uint16_t* image, uint32_t count, const uint16_t* tintTable,
                   uint16_t opacity);
void AlphaMixKernel(const uint8_t* mask, uint16_t* image, uint32_t count, const uint16_t* colour,
                    const uint16_t* weights);
// The pattern is anchored to image coordinates (firstRow, firstColumn); a negative row or
// column count does nothing.
void CheckerMixKernel(const uint8_t* alpha, uint16_t* image, int32_t rows, int32_t columns, uint32_t firstRow,
                      uint32_t firstColumn, uint32_t checkerMask, const uint16_t* colour1,
                      const uint16_t* colour2);
