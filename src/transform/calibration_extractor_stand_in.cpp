// The extractor tests stand in for the derivation of ExtractCalRGB.

#include <atomic>

#include "transform/sampled_comparison_calibration.h"

namespace {
std::atomic<CalRGBExtractor> gExtractor{nullptr};
}

void SetCalRGBExtractor(CalRGBExtractor extractor) noexcept { gExtractor.store(extractor); }

CalRGBExtractor InstalledCalRGBExtractor() noexcept { return gExtractor.load(); }
