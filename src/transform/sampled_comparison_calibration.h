#pragma once
// What the RGB likeness tests of profile comparison need from profile synthesis: the RGB
// calibration record, building one from chromaticities, comparing two, and the calibration
// of a profile (ExtractCalRGB). The records and the two pure functions are complete; the
// extraction is a seam that the synthesis code replaces (sampled_comparison_calibration_seam.cpp).

#include <cstdint>

#include "qor/calibration.h"

class QORGlobals;

// The primaries scaled so that RGB (1, 1, 1) is the white with Y = 1; three equal gammas and a
// zero black. False for a primary y below 1e-6 or degenerate primaries.
bool RGBMatrixFromChromaticities(const SimpleRGBParams& s, CalRGBParams& c) noexcept;

// Gammas within 0.005 of each other, every other value within 0.001.
bool SameRGBColorimetry(const CalRGBParams& a, const CalRGBParams& b) noexcept;

// The RGB calibration of a profile: validates the profile against the engine, takes the
// engine lock, fills `out` and stores into `derived` (when given) whether a calibration could
// be derived. Returns 0, a resource code unchanged, or 'bPro' for every other failure.
uint32_t ExtractCalRGB(QORGlobals* engine, void* profile, CalRGBParams* out, uint8_t* derived);

// Until the synthesis code derives calibrations, ExtractCalRGB derives none (0 with derived
// 0) unless an extractor is installed here; tests stand one in. Null removes it.
using CalRGBExtractor = uint32_t (*)(QORGlobals* engine, void* profile, CalRGBParams* out, uint8_t* derived);
void SetCalRGBExtractor(CalRGBExtractor extractor) noexcept;
