#pragma once
// Pair conversion kernels: one fixed source packing to one fixed destination packing
// each. Even slots of the 8-bit reductions dither, odd slots round.
// Rounded and plain members: (source, destination, count).
// Dithered members: (source, destination, count, dither state), the state loaded at
// entry and stored back at exit, also for count 0.

#include <cstdint>

// 'G15K' -> 'g8k0'
void ConvertPairKernel104(const void* source, void* destination, uint32_t count, uint32_t* ditherState);
void ConvertPairKernel105(const void* source, void* destination, uint32_t count);
// 'G15K' -> 'prgb'
void ConvertPairKernel106(const void* source, void* destination, uint32_t count, uint32_t* ditherState);
void ConvertPairKernel107(const void* source, void* destination, uint32_t count);
// '2CLR' -> '2clr'
void ConvertPairKernel108(const void* source, void* destination, uint32_t count, uint32_t* ditherState);
void ConvertPairKernel109(const void* source, void* destination, uint32_t count);
// 'PRGB' -> 'prgb', 'pABC' -> 'pabc'
void ConvertPairKernel110(const void* source, void* destination, uint32_t count, uint32_t* ditherState);
void ConvertPairKernel111(const void* source, void* destination, uint32_t count);
// 'CMYK' -> 'cmyk', 'ABCD' -> 'abcd' / '4clr'
void ConvertPairKernel112(const void* source, void* destination, uint32_t count, uint32_t* ditherState);
void ConvertPairKernel113(const void* source, void* destination, uint32_t count);
// 'nCLR' -> 'nclr', n = 5..15
void ConvertPairKernel114(const void* source, void* destination, uint32_t count, uint32_t* ditherState);
void ConvertPairKernel115(const void* source, void* destination, uint32_t count);
void ConvertPairKernel116(const void* source, void* destination, uint32_t count, uint32_t* ditherState);
void ConvertPairKernel117(const void* source, void* destination, uint32_t count);
void ConvertPairKernel118(const void* source, void* destination, uint32_t count, uint32_t* ditherState);
void ConvertPairKernel119(const void* source, void* destination, uint32_t count);
void ConvertPairKernel120(const void* source, void* destination, uint32_t count, uint32_t* ditherState);
void ConvertPairKernel121(const void* source, void* destination, uint32_t count);
void ConvertPairKernel122(const void* source, void* destination, uint32_t count, uint32_t* ditherState);
void ConvertPairKernel123(const void* source, void* destination, uint32_t count);
void ConvertPairKernel124(const void* source, void* destination, uint32_t count, uint32_t* ditherState);
void ConvertPairKernel125(const void* source, void* destination, uint32_t count);
void ConvertPairKernel126(const void* source, void* destination, uint32_t count, uint32_t* ditherState);
void ConvertPairKernel127(const void* source, void* destination, uint32_t count);
void ConvertPairKernel128(const void* source, void* destination, uint32_t count, uint32_t* ditherState);
void ConvertPairKernel129(const void* source, void* destination, uint32_t count);
void ConvertPairKernel130(const void* source, void* destination, uint32_t count, uint32_t* ditherState);
void ConvertPairKernel131(const void* source, void* destination, uint32_t count);
void ConvertPairKernel132(const void* source, void* destination, uint32_t count, uint32_t* ditherState);
void ConvertPairKernel133(const void* source, void* destination, uint32_t count);
void ConvertPairKernel134(const void* source, void* destination, uint32_t count, uint32_t* ditherState);
void ConvertPairKernel135(const void* source, void* destination, uint32_t count);
// 'PLAB' -> 'plab'
void ConvertPairKernel136(const void* source, void* destination, uint32_t count, uint32_t* ditherState);
void ConvertPairKernel137(const void* source, void* destination, uint32_t count);
// 'prgb' -> 'PRGB', 'pabc' -> 'pABC'
void ConvertPairKernel138(const void* source, void* destination, uint32_t count);
// 'fRGB' -> 'prgb' / 'pabc'
void ConvertPairKernel139(const void* source, void* destination, uint32_t count, uint32_t* ditherState);
void ConvertFloatRGBToRGB8(const void* source, void* destination, uint32_t count);  // slot 140
// 'fRGB' -> 'PRGB' / 'pABC'
void ConvertPairKernel141(const void* source, void* destination, uint32_t count);
// 'prgb' -> 'fRGB'
void ConvertRGB8ToFloatRGB(const void* source, void* destination, uint32_t count);  // slot 142
// 'PRGB' -> 'fRGB'
void ConvertPairKernel143(const void* source, void* destination, uint32_t count);
