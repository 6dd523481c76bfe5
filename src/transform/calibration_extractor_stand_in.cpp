// Calibration extraction is not part of this build yet: without an installed extractor no
// profile yields a calibration, so the likeness tests decide by sampling alone.

#include <atomic>

#include "qor/errors.h"
#include "transform/sampled_comparison_calibration.h"

namespace {
std::atomic<CalRGBExtractor> gExtractor{nullptr};
}

void SetCalRGBExtractor(CalRGBExtractor extractor) noexcept { gExtractor.store(extractor); }

uint32_t ExtractCalRGB(QORGlobals* engine, void* profile, CalRGBParams* out, uint8_t* derived) {
  CalRGBExtractor extractor = gExtractor.load();
  if (extractor != nullptr) return extractor(engine, profile, out, derived);
  if (out == nullptr) return QOR_ERR_PARM;
  if (derived != nullptr) *derived = 0;
  return 0;
}
