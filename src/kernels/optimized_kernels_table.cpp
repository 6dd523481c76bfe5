// The table kernels of the optimized transforms (three and four inputs), scalar.

#include "kernels/optimized_kernel_run.h"
#include "kernels/optimized_kernels.h"

using namespace optimized_kernels;

#define QOR_TABLE_KERNEL(name, spec) \
  QOR_OPTIMIZED_KERNEL(name) { RunTable<spec>(source, destination, count, block, 0); }
#define QOR_TABLE_GAMUT_KERNEL(name, spec) \
  QOR_GAMUT_KERNEL(name) { RunTable<spec>(source, destination, count, block, threshold); }

QOR_TABLE_KERNEL(LabToRGBKernel, LabToRGBSpec)                  // 150
QOR_TABLE_KERNEL(LabToRGBTetraKernel, LabToRGBTetraSpec)        // 151
QOR_TABLE_KERNEL(XYZtoRGBKernel, XYZtoRGBSpec)                  // 152
QOR_TABLE_KERNEL(XYZtoRGBTetraKernel, XYZtoRGBTetraSpec)        // 153
QOR_TABLE_KERNEL(RGBtoLabKernel, RGBtoLabSpec)                  // 154
QOR_TABLE_KERNEL(RGBtoXYZKernel, RGBtoXYZSpec)                  // 155
QOR_TABLE_KERNEL(RGBtoXYZTetraKernel, RGBtoXYZTetraSpec)        // 156
QOR_TABLE_KERNEL(RGBtoRGBKernel, RGBtoRGBSpec)                  // 157
QOR_TABLE_KERNEL(RGBtoRGBTetraKernel, RGBtoRGBTetraSpec)        // 159
QOR_TABLE_KERNEL(RGBtoGrayKernel, RGBtoGraySpec)                // 161
QOR_TABLE_KERNEL(LabToLabKernel, LabToLabSpec)                  // 162
QOR_TABLE_KERNEL(LabToXYZKernel, LabToXYZSpec)                  // 163
QOR_TABLE_KERNEL(CMYKtoLabKernel, CMYKtoLabSpec)                // 165
QOR_TABLE_KERNEL(CMYKtoXYZKernel, CMYKtoXYZSpec)                // 166
QOR_TABLE_KERNEL(CMYKtoXYZSimplexKernel, CMYKtoXYZSimplexSpec)  // 167
QOR_TABLE_KERNEL(CMYKtoRGBKernel, CMYKtoRGBSpec)                // 168
QOR_TABLE_KERNEL(CMYKtoRGBSimplexKernel, CMYKtoRGBSimplexSpec)  // 169
QOR_TABLE_KERNEL(RGBtoCMYKKernel, RGBtoCMYKSpec)                // 170
QOR_TABLE_KERNEL(CMYKtoCMYKKernel, CMYKtoCMYKSpec)              // 171
QOR_TABLE_KERNEL(XYZtoCMYKKernel, XYZtoCMYKSpec)                // 172
QOR_TABLE_GAMUT_KERNEL(LabGamutKernel, LabGamutSpec)            // 173
QOR_TABLE_GAMUT_KERNEL(RGBGamutKernel, RGBGamutSpec)            // 174
QOR_TABLE_GAMUT_KERNEL(CMYKGamutKernel, CMYKGamutSpec)          // 175
