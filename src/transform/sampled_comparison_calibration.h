#pragma once
// What the RGB likeness tests of profile comparison need from profile synthesis: the RGB
// calibration record, converting between chromaticities and matrix, comparing two, and the
// calibration of a profile (ExtractCalRGB, which the extraction code defines).

#include <cstdint>

#include "qor/calibration.h"

class QORGlobals;

// The primaries scaled so that RGB (1, 1, 1) is the white with Y = 1; three equal gammas and a
// zero black. False for a primary y below 1e-6 or degenerate primaries.
bool RGBMatrixFromChromaticities(const SimpleRGBParams& s, CalRGBParams& c) noexcept;

// The chromaticities of white and primaries and the green gamma; same tells whether they
// rebuild c. False when they give no matrix.
bool RGBColorimetryFromMatrix(const CalRGBParams& c, SimpleRGBParams& s, uint8_t& same) noexcept;

// Gammas within 0.005 of each other, every other value within 0.001.
bool SameRGBColorimetry(const CalRGBParams& a, const CalRGBParams& b) noexcept;

// The RGB calibration of a profile: validates the profile against the engine, takes the
// engine lock, fills `out` and stores into `exact` (when given) whether the parameters
// reproduce the profile exactly. Returns 0, a resource code unchanged, or 'bPro' for every
// other failure. Defined with the extraction (synthesis/extraction_procs.cpp).
uint32_t ExtractCalRGB(QORGlobals* engine, void* profile, CalRGBParams* out, uint8_t* exact);

// Tests stand an extractor in for the derivation; null removes it.
using CalRGBExtractor = uint32_t (*)(QORGlobals* engine, void* profile, CalRGBParams* out, uint8_t* exact);
void SetCalRGBExtractor(CalRGBExtractor extractor) noexcept;
CalRGBExtractor InstalledCalRGBExtractor() noexcept;
