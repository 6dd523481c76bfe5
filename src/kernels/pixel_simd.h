#pragma once
// SSE4.1 forms of the commonest pack and unpack loops (stride 4, pad-first 16-bit and float
// pixels). They give the same bits as the scalar loops; the kernels take them only when
// the processor has SSE4.1, checked once at run time.

#include <cstdint>

// True when the SSE4.1 loops may run: the processor has them and tests have not asked for
// the scalar loops.
bool PixelSimdEnabled();

// Tests compare both forms on the same buffers.
void ForceScalarPixelLoops(bool scalar);

// Pad word 0, then trunc(clamp01(x) * scale + 0.5) of floats 0..2 of each 4-float pixel.
void PackPadded3WordsSse41(uint8_t* destination, const float* samples, uint32_t count, float scale);

// 32768 - trunc(clamp01(x) * 32768 + 0.5) of the four floats of each pixel ('CMYK' ink).
void PackInk4WordsSse41(uint8_t* destination, const float* samples, uint32_t count);

// Words 1..3 of each 4-word pixel to floats 0..2 (float 3 = 0): 15-bit+1 words saturated at
// 32768 and times 2^-15 when clip15 is set, otherwise times scale.
void UnpackPadded3WordsSse41(const uint8_t* source, float* samples, uint32_t count, bool clip15, float scale);

// Floats 1..3 of each 4-float pixel to floats 0..2, clamped to [0, 1] (float 3 = 0).
void UnpackPadded3FloatsClampSse41(const uint8_t* source, float* samples, uint32_t count);
