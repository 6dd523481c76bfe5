// The table kernels of the optimized transforms (three and four inputs), scalar.

#include "kernels/optimized_kernel_run.h"
#include "kernels/optimized_kernels.h"

using namespace optimized_kernels;

// Binds an exported name to a form, which fixes node count, channels, scheme and cache key at
// compile time, so each use instantiates its own loop. These kernels have no threshold parameter,
// so the form's Write receives 0.
#define QOR_TABLE_KERNEL(name, form) \
  QOR_OPTIMIZED_KERNEL(name) { RunTable<form>(source, destination, count, block, 0); }
// Same binding, with the caller's threshold passed on to the form's Write.
#define QOR_TABLE_GAMUT_KERNEL(name, form) \
  QOR_GAMUT_KERNEL(name) { RunTable<form>(source, destination, count, block, threshold); }

// The AVX2 table file repeats this pairing of names and forms; a form changed in one list alone
// would make the two variants of a slot disagree. The block arrives as an untyped pointer and is
// cast to the form's Block, so the compiler cannot catch a table block of another class.
QOR_TABLE_KERNEL(LabToRGBKernel, LabToRGBForm)                  // 150
QOR_TABLE_KERNEL(LabToRGBTetraKernel, LabToRGBTetraForm)        // 151
QOR_TABLE_KERNEL(XYZtoRGBKernel, XYZtoRGBForm)                  // 152
QOR_TABLE_KERNEL(XYZtoRGBTetraKernel, XYZtoRGBTetraForm)        // 153
QOR_TABLE_KERNEL(RGBtoLabKernel, RGBtoLabForm)                  // 154
QOR_TABLE_KERNEL(RGBtoXYZKernel, RGBtoXYZForm)                  // 155
QOR_TABLE_KERNEL(RGBtoXYZTetraKernel, RGBtoXYZTetraForm)        // 156
QOR_TABLE_KERNEL(RGBtoRGBKernel, RGBtoRGBForm)                  // 157
QOR_TABLE_KERNEL(RGBtoRGBTetraKernel, RGBtoRGBTetraForm)        // 159
QOR_TABLE_KERNEL(RGBtoGrayKernel, RGBtoGrayForm)                // 161
QOR_TABLE_KERNEL(LabToLabKernel, LabToLabForm)                  // 162
QOR_TABLE_KERNEL(LabToXYZKernel, LabToXYZForm)                  // 163
QOR_TABLE_KERNEL(CMYKtoLabKernel, CMYKtoLabForm)                // 165
QOR_TABLE_KERNEL(CMYKtoXYZKernel, CMYKtoXYZForm)                // 166
QOR_TABLE_KERNEL(CMYKtoXYZSimplexKernel, CMYKtoXYZSimplexForm)  // 167
QOR_TABLE_KERNEL(CMYKtoRGBKernel, CMYKtoRGBForm)                // 168
QOR_TABLE_KERNEL(CMYKtoRGBSimplexKernel, CMYKtoRGBSimplexForm)  // 169
QOR_TABLE_KERNEL(RGBtoCMYKKernel, RGBtoCMYKForm)                // 170
QOR_TABLE_KERNEL(CMYKtoCMYKKernel, CMYKtoCMYKForm)              // 171
QOR_TABLE_KERNEL(XYZtoCMYKKernel, XYZtoCMYKForm)                // 172
QOR_TABLE_GAMUT_KERNEL(LabGamutKernel, LabGamutForm)            // 173
QOR_TABLE_GAMUT_KERNEL(RGBGamutKernel, RGBGamutForm)            // 174
QOR_TABLE_GAMUT_KERNEL(CMYKGamutKernel, CMYKGamutForm)          // 175
