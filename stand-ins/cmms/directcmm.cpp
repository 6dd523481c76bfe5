// The direct external CMM stand-in: the six entry points over Little CMS. The intent word is
// decoded as the engine writes it (bits 0-2 the source intent; with bit 15 bits 8-10 the
// destination's). Builds: STANDIN_WITHOUT_COMPENSATION answers that it cannot compensate,
// STANDIN_WITHOUT_EX has no Ex entry point.
#include "platform/direct_cmm_api.h"
#include "standin_lcms.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Both creation entry points end here. The profile bytes are copied into vectors, so the caller's
// profile structures are not read after this returns. The result is an owning pointer that must go
// back through xCMMDeleteTransform.
void* Create(DirectCMMProfile* const* profiles, uint32_t count, const uint32_t* intents, uint32_t intentCount,
             uint8_t compensation) {
  standin::Count(kStandInCreates);
  // The call was counted above, so refused and failing creations still show in kStandInCreates.
  // Requiring a count of 1 or 2 and as many intents also keeps intents[0] and the two-element
  // arrays below within bounds.
  if (profiles == nullptr || count == 0 || count > 2 || intentCount != count || standin::Switch(kStandInFailCreate))
    return nullptr;
  std::vector<standin::Bytes> bytes;
  for (uint32_t i = 0; i < count; ++i) {
    const auto* data = static_cast<const uint8_t*>(profiles[i]->data);
    bytes.emplace_back(data, data + profiles[i]->size);
  }
  const uint32_t word = intents[0];
  // A word of 0x8301 gives s = 1 and d = 3. In 0x0301 bit 15 is clear, so bits 8-10 are ignored
  // and both are 1.
  const uint32_t s = word & 7, d = (word & 0x8000u) ? (word >> 8) & 7 : s;
  // A single profile takes the source intent even when bit 15 is set. The second element is still
  // filled because RecordCreation reads two.
  const uint32_t perProfile[2] = {s, count == 2 ? d : s};
  // Recorded before Little CMS is asked, so a test can read what arrived even when the creation
  // then fails.
  standin::RecordCreation(perProfile, compensation);
  const uint8_t bpc[2] = {compensation, compensation};
  return standin::Transform::Create(bytes, perProfile, bpc);
}

}  // namespace

EXPORT void* xCMMCreateMultiProfileTransform(DirectCMMProfile* const* profiles, uint32_t count,
                                             const uint32_t* intents, uint32_t intentCount, uint32_t) {
  // This entry point carries no compensation flag, so it is recorded and applied as 0.
  return Create(profiles, count, intents, intentCount, 0);
}

#ifndef STANDIN_WITHOUT_EX
EXPORT void* xCMMCreateMultiProfileTransformEx(DirectCMMProfile* const* profiles, uint32_t count,
                                               const uint32_t* intents, uint32_t intentCount, uint32_t,
                                               uint8_t compensation) {
  return Create(profiles, count, intents, intentCount, compensation);
}
#endif

EXPORT uint8_t xCMMIsBlackPointCompensationSupported(void) {
#ifdef STANDIN_WITHOUT_COMPENSATION
  return 0;
#else
  return 1;
#endif
}

EXPORT uint8_t xCMMDeleteTransform(void* transform) {
  return standin::Transform::Delete(transform) ? 1 : 0;
}

EXPORT uint8_t xCMMTranslateColors(void* transform, const void* input, uint32_t count, uint32_t inputType,
                                   void* output, uint32_t outputType) {
  // Counting comes before the wait, so a test can see a held call as started. The failure switch
  // is read after the wait and can therefore still be set while the call is held.
  standin::Count(kStandInTranslates);
  standin::WaitWhileHeld();
  if (transform == nullptr || standin::Switch(kStandInFailTranslate)) return 0;
  return static_cast<standin::Transform*>(transform)->TranslateRecords(input, count, inputType, output, outputType);
}

EXPORT uint8_t xCMMTranslateColorsGeneral(void* transform, const void* input, uint32_t inputFormat, uint32_t width,
                                          uint32_t height, uint32_t inputStride, void* output, uint32_t outputFormat,
                                          uint32_t outputStride) {
  standin::Count(kStandInBitmaps);
  standin::WaitWhileHeld();
  if (transform == nullptr || standin::Switch(kStandInFailBitmap)) return 0;
  return static_cast<standin::Transform*>(transform)->TranslateBitmap(input, inputFormat, width, height, inputStride,
                                                                      output, outputFormat, outputStride);
}
