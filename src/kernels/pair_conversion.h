#pragma once
// Pair conversion kernels: one fixed source packing to one fixed destination packing
// each, named by the layouts they convert. Even slots of the 8-bit reductions dither, odd
// slots round.
// Rounded and plain members: (source, destination, count).
// Dithered members: (source, destination, count, dither state), the state loaded at
// entry and stored back at exit, also for count 0.

#include <cstdint>

// Slots 104, 105: 'G15K' -> 'g8k0'
void ConvertGray16ToGray8Dither(const void* source, void* destination, uint32_t count, uint32_t* ditherState);
void ConvertGray16ToGray8(const void* source, void* destination, uint32_t count);
// Slots 106, 107: 'G15K' -> 'prgb'
void ConvertGray16ToRGB8Dither(const void* source, void* destination, uint32_t count, uint32_t* ditherState);
void ConvertGray16ToRGB8(const void* source, void* destination, uint32_t count);
// Slots 108, 109: '2CLR' -> '2clr'
void Convert2Color16To8Dither(const void* source, void* destination, uint32_t count, uint32_t* ditherState);
void Convert2Color16To8(const void* source, void* destination, uint32_t count);
// Slots 110, 111: 'PRGB' -> 'prgb', 'pABC' -> 'pabc'
void ConvertRGB16ToRGB8Dither(const void* source, void* destination, uint32_t count, uint32_t* ditherState);
void ConvertRGB16ToRGB8(const void* source, void* destination, uint32_t count);
// Slots 112, 113: 'CMYK' -> 'cmyk', 'ABCD' -> 'abcd' / '4clr'
void Convert4Color16To8Dither(const void* source, void* destination, uint32_t count, uint32_t* ditherState);
void Convert4Color16To8(const void* source, void* destination, uint32_t count);
// Slots 114..135: 'nCLR' -> 'nclr', n = 5..15
void Convert5Color16To8Dither(const void* source, void* destination, uint32_t count, uint32_t* ditherState);
void Convert5Color16To8(const void* source, void* destination, uint32_t count);
void Convert6Color16To8Dither(const void* source, void* destination, uint32_t count, uint32_t* ditherState);
void Convert6Color16To8(const void* source, void* destination, uint32_t count);
void Convert7Color16To8Dither(const void* source, void* destination, uint32_t count, uint32_t* ditherState);
void Convert7Color16To8(const void* source, void* destination, uint32_t count);
void Convert8Color16To8Dither(const void* source, void* destination, uint32_t count, uint32_t* ditherState);
void Convert8Color16To8(const void* source, void* destination, uint32_t count);
void Convert9Color16To8Dither(const void* source, void* destination, uint32_t count, uint32_t* ditherState);
void Convert9Color16To8(const void* source, void* destination, uint32_t count);
void Convert10Color16To8Dither(const void* source, void* destination, uint32_t count, uint32_t* ditherState);
void Convert10Color16To8(const void* source, void* destination, uint32_t count);
void Convert11Color16To8Dither(const void* source, void* destination, uint32_t count, uint32_t* ditherState);
void Convert11Color16To8(const void* source, void* destination, uint32_t count);
void Convert12Color16To8Dither(const void* source, void* destination, uint32_t count, uint32_t* ditherState);
void Convert12Color16To8(const void* source, void* destination, uint32_t count);
void Convert13Color16To8Dither(const void* source, void* destination, uint32_t count, uint32_t* ditherState);
void Convert13Color16To8(const void* source, void* destination, uint32_t count);
void Convert14Color16To8Dither(const void* source, void* destination, uint32_t count, uint32_t* ditherState);
void Convert14Color16To8(const void* source, void* destination, uint32_t count);
void Convert15Color16To8Dither(const void* source, void* destination, uint32_t count, uint32_t* ditherState);
void Convert15Color16To8(const void* source, void* destination, uint32_t count);
// Slots 136, 137: 'PLAB' -> 'plab'
void ConvertLab16ToLab8Dither(const void* source, void* destination, uint32_t count, uint32_t* ditherState);
void ConvertLab16ToLab8(const void* source, void* destination, uint32_t count);
// Slot 138: 'prgb' -> 'PRGB', 'pabc' -> 'pABC'
void ConvertRGB8ToRGB16(const void* source, void* destination, uint32_t count);
// Slots 139, 140: 'fRGB' -> 'prgb' / 'pabc'
void ConvertFloatRGBToRGB8Dither(const void* source, void* destination, uint32_t count, uint32_t* ditherState);
void ConvertFloatRGBToRGB8(const void* source, void* destination, uint32_t count);
// Slot 141: 'fRGB' -> 'PRGB' / 'pABC'
void ConvertFloatRGBToRGB16(const void* source, void* destination, uint32_t count);
// Slot 142: 'prgb' -> 'fRGB'
void ConvertRGB8ToFloatRGB(const void* source, void* destination, uint32_t count);
// Slot 143: 'PRGB' -> 'fRGB'
void ConvertRGB16ToFloatRGB(const void* source, void* destination, uint32_t count);
