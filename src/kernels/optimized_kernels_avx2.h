/*
 * Declares the vector entry points through the same macros as the scalar kernels, so each has its
 * scalar kernel's exact signature and a function pointer can hold either. The declarations exist
 * on x86-64 alone, so code that names them needs the same guard.
 */
#pragma once
// AVX2 variants of the optimized-transform kernels (x86-64 only). The kernel table puts each in
// its scalar kernel's slot when the processor runs AVX2; each gives its scalar kernel's bits,
// one-pixel cache included.

#include <cstdint>

#include "kernels/optimized_kernels.h"

#if defined(__x86_64__)
QOR_OPTIMIZED_KERNEL(XYZtoMatrixRGBKernelAvx2);    // 147
QOR_OPTIMIZED_KERNEL(MatrixRGBtoXYZKernelAvx2);    // 148
QOR_OPTIMIZED_KERNEL(MatrixRGBtoRGBKernelAvx2);    // 149
QOR_OPTIMIZED_KERNEL(LabToRGBKernelAvx2);          // 150
QOR_OPTIMIZED_KERNEL(LabToRGBTetraKernelAvx2);     // 151
QOR_OPTIMIZED_KERNEL(XYZtoRGBKernelAvx2);          // 152
QOR_OPTIMIZED_KERNEL(XYZtoRGBTetraKernelAvx2);     // 153
QOR_OPTIMIZED_KERNEL(RGBtoLabKernelAvx2);          // 154
QOR_OPTIMIZED_KERNEL(RGBtoXYZKernelAvx2);          // 155
QOR_OPTIMIZED_KERNEL(RGBtoXYZTetraKernelAvx2);     // 156
QOR_OPTIMIZED_KERNEL(RGBtoRGBKernelAvx2);          // 157
// Slot 158 has no variant here, nor does 160: the float over-range kernels are reached through
// their scalar names even where AVX2 runs.
QOR_OPTIMIZED_KERNEL(RGBtoRGBTetraKernelAvx2);     // 159
QOR_OPTIMIZED_KERNEL(RGBtoGrayKernelAvx2);         // 161
QOR_OPTIMIZED_KERNEL(LabToLabKernelAvx2);          // 162
QOR_OPTIMIZED_KERNEL(LabToXYZKernelAvx2);          // 163
// Slot 164 is passed over as well; its scalar kernel works without a table.
QOR_OPTIMIZED_KERNEL(CMYKtoLabKernelAvx2);         // 165
QOR_OPTIMIZED_KERNEL(CMYKtoXYZKernelAvx2);         // 166
QOR_OPTIMIZED_KERNEL(CMYKtoXYZSimplexKernelAvx2);  // 167
QOR_OPTIMIZED_KERNEL(CMYKtoRGBKernelAvx2);         // 168
QOR_OPTIMIZED_KERNEL(CMYKtoRGBSimplexKernelAvx2);  // 169
QOR_OPTIMIZED_KERNEL(RGBtoCMYKKernelAvx2);         // 170
QOR_OPTIMIZED_KERNEL(CMYKtoCMYKKernelAvx2);        // 171
QOR_OPTIMIZED_KERNEL(XYZtoCMYKKernelAvx2);         // 172
// The extra threshold parameter makes these three a different function type from the kernels
// above.
QOR_GAMUT_KERNEL(LabGamutKernelAvx2);              // 173
QOR_GAMUT_KERNEL(RGBGamutKernelAvx2);              // 174
QOR_GAMUT_KERNEL(CMYKGamutKernelAvx2);             // 175
#endif
