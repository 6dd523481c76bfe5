#pragma once
// The built-in engine's half of transform construction: an ICC engine transform for a
// profile pair (or one device link or abstract profile), shared with an equal live one when
// there is one, else built from both profiles' step chains and the connection-space adaptors
// between them.

#include <cstdint>

#include "runtime/qor_transform_flags.h"

class QORProfile;
class QORTransform;

struct QOREngineBuildRequest {
  QORProfile* source = nullptr;       // a 'link' or 'abst' profile stands alone
  QORProfile* destination = nullptr;  // null exactly for a 'link' or 'abst' source
  // Bits 0-2 the source intent; with bit 15, bits 8-10 the destination intent.
  uint32_t intentWord = 0;
  uint16_t sourceBlackL = 0;  // 0x8000 = L* 100
  uint16_t destinationBlackL = 0;
  QORTransformFlags flags;
};

// One reference for the caller: a QOREngineTransform, a concatenation (scene-referred
// rendering) or a black-preserving or K-only transform built on the plain one.
QORTransform* BuildEngineTransform(const QOREngineBuildRequest& request);
QORTransform* MakeEngineTransform(const QOREngineBuildRequest& request);
