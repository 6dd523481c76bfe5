#pragma once
// Little CMS on the same pixels as the engine, and Delta E 2000 between two device results
// read through one Little CMS transform to Lab.

#include <lcms2.h>

#include <cstdint>
#include <vector>

// Sample layouts of the cross-check: 8-bit, 16-bit full range, float.
enum class Depth { k8, k16, kFloat };

const char* DepthName(Depth depth);
uint32_t DepthBytes(Depth depth);

// The Little CMS format of a space at a depth (CMYK 8-bit as the complement of the ink, as the
// engine's 'cmyk' packing holds it; CMYK 16-bit as ink).
cmsUInt32Number LcmsFormat(uint32_t space, Depth depth);

// Device samples of the depth as values 0..1 (CMYK as ink amounts); floats are clamped.
std::vector<double> ToUnit(uint32_t space, Depth depth, const std::vector<uint8_t>& samples);

// Lab D50 of unit device values through the profile (relative colorimetric, unoptimized).
std::vector<cmsCIELab> DeviceToLab(cmsHPROFILE profile, uint32_t space, const std::vector<double>& unit);

// Grid of device samples at the depth: 17 levels per RGB channel, 9 per CMYK channel, 256
// gray levels.
std::vector<uint8_t> GridSamples(uint32_t space, Depth depth, uint32_t& count);
