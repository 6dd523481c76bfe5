#pragma once
// Kernels of the optimized transforms (slots 147..175): each takes a packed source run, a
// packed destination run, the pixel count and its class's table block (layouts in
// optimized_kernel_blocks.h); the gamut kernels take a threshold flag as well. They never
// allocate, lock or fail; count 0 touches nothing.

#include <cstdint>

#define QOR_OPTIMIZED_KERNEL(name) void name(const void* source, void* destination, uint32_t count, const void* block)
#define QOR_GAMUT_KERNEL(name)                                                                  \
  void name(const void* source, void* destination, uint32_t count, const void* block, \
            int32_t threshold)

QOR_OPTIMIZED_KERNEL(XYZtoMatrixRGBKernel);          // 147
QOR_OPTIMIZED_KERNEL(MatrixRGBtoXYZKernel);          // 148
QOR_OPTIMIZED_KERNEL(MatrixRGBtoRGBKernel);          // 149
QOR_OPTIMIZED_KERNEL(LabToRGBKernel);                // 150
QOR_OPTIMIZED_KERNEL(LabToRGBTetraKernel);           // 151
QOR_OPTIMIZED_KERNEL(XYZtoRGBKernel);                // 152
QOR_OPTIMIZED_KERNEL(XYZtoRGBTetraKernel);           // 153
QOR_OPTIMIZED_KERNEL(RGBtoLabKernel);                // 154
QOR_OPTIMIZED_KERNEL(RGBtoXYZKernel);                // 155
QOR_OPTIMIZED_KERNEL(RGBtoXYZTetraKernel);           // 156
QOR_OPTIMIZED_KERNEL(RGBtoRGBKernel);                // 157
QOR_OPTIMIZED_KERNEL(RGBtoRGBOverRangeKernel);       // 158
QOR_OPTIMIZED_KERNEL(RGBtoRGBTetraKernel);           // 159
QOR_OPTIMIZED_KERNEL(RGBtoRGBOverRangeTetraKernel);  // 160
QOR_OPTIMIZED_KERNEL(RGBtoGrayKernel);               // 161
QOR_OPTIMIZED_KERNEL(LabToLabKernel);                // 162
QOR_OPTIMIZED_KERNEL(LabToXYZKernel);                // 163
QOR_OPTIMIZED_KERNEL(StandardLabToXYZKernel);        // 164
QOR_OPTIMIZED_KERNEL(CMYKtoLabKernel);               // 165
QOR_OPTIMIZED_KERNEL(CMYKtoXYZKernel);               // 166
QOR_OPTIMIZED_KERNEL(CMYKtoXYZSimplexKernel);        // 167
QOR_OPTIMIZED_KERNEL(CMYKtoRGBKernel);               // 168
QOR_OPTIMIZED_KERNEL(CMYKtoRGBSimplexKernel);        // 169
QOR_OPTIMIZED_KERNEL(RGBtoCMYKKernel);               // 170
QOR_OPTIMIZED_KERNEL(CMYKtoCMYKKernel);              // 171
QOR_OPTIMIZED_KERNEL(XYZtoCMYKKernel);               // 172
QOR_GAMUT_KERNEL(LabGamutKernel);                    // 173
QOR_GAMUT_KERNEL(RGBGamutKernel);                    // 174
QOR_GAMUT_KERNEL(CMYKGamutKernel);                   // 175
