#pragma once
// What every CMM stand-in shares: Little CMS in a context of its own whose memory plugin
// counts the bytes it holds, transforms over copies of profile bytes with one intent and one
// compensation flag per profile, colour records and bitmaps in every format the engine hands
// over, and the test switches and counters.

#include <lcms2.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "qor_standin/control.h"

namespace standin {

cmsContext Context();

bool Switch(StandInSwitch which);
void Count(StandInCounter which);
void Uncount(StandInCounter which);
// Waits while kStandInHoldTranslate is set.
void WaitWhileHeld();
void RecordCreation(const uint32_t intents[2], uint32_t compensation);
void RecordSelection(uint32_t cmm);

using Bytes = std::vector<uint8_t>;

class Transform {
 public:
  // Null when Little CMS cannot make the transform; counted live while it exists.
  static Transform* Create(const std::vector<Bytes>& profiles, const uint32_t* intents, const uint8_t* compensation);
  ~Transform();
  // Counts the deletion; false for null.
  static bool Delete(void* transform);

  // count 16-byte records of the colour types, in place or from input to output.
  bool TranslateRecords(const void* input, uint32_t count, uint32_t inputType, void* output, uint32_t outputType);
  // Rows of pixels in the bitmap format codes, with row steps in bytes.
  bool TranslateBitmap(const void* input, uint32_t inputFormat, uint32_t width, uint32_t height,
                       uint32_t inputStride, void* output, uint32_t outputFormat, uint32_t outputStride);

 private:
  Transform() = default;
  cmsHTRANSFORM For(cmsUInt32Number input, cmsUInt32Number output);

  std::vector<cmsHPROFILE> profiles_;
  std::vector<cmsUInt32Number> intents_;
  std::vector<cmsBool> compensation_;
  bool legacyLabIn_ = false, legacyLabOut_ = false;
  std::map<std::pair<cmsUInt32Number, cmsUInt32Number>, cmsHTRANSFORM> transforms_;
};

}  // namespace standin
