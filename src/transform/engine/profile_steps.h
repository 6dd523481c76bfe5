#pragma once
// One ICC profile as a chain of engine steps in one direction: the tag is chosen by direction
// and intent, then built from table tags, multi-process elements, matrix/TRC or gray TRC.
// Values between steps are in the engine's working encodings (device 0..1; XYZ as the
// s15Fixed16 value / 131070; Lab as L*/100, 0.5 + a*/256, 0.5 + b*/256).

#include <cstdint>

#include "transform/engine/engine_step.h"

class QORProfile;

// Direction of a profile in the engine.
enum : uint32_t {
  kProfileDeviceToPCS = 0,
  kProfilePCSToDevice = 1,
  kProfileDeviceLink = 2,
  kProfileAbstract = 3,
};

// The working XYZ encoding of an s15Fixed16 value.
inline constexpr double kS15ToWorkingXYZ = 1.0 / 131070.0;

// The tag a chain would be built from; 'rXYZ' stands for matrix/TRC. 'bPro' when the
// profile holds none of the candidates. Only fppf makes the D2Bx/B2Dx tags candidates.
uint32_t SelectTransformTag(QORProfile* profile, uint32_t direction, uint32_t intent, uint8_t fppf);

// The chain (never empty), owned by the caller. pcs and illuminant are written before the tag
// is chosen and keep their values when building fails. intent 0..7 (3 and above choose as
// absolute colorimetric); kprs and blackL reach only the A2Bx reader.
StepChainPtr MakeProfileSteps(QORProfile* profile, uint32_t direction, uint32_t intent, uint32_t& pcs,
                              int32_t illuminant[3], uint8_t kprs, uint8_t overRange, uint8_t fppf,
                              uint16_t blackL);

// The per-side checksum of the engine transform cache: class, spaces, illuminant and the
// checksums of the tag SelectTransformTag chooses. 0 for a null profile.
uint32_t EngineProfileFingerprint(QORProfile* profile, uint32_t direction, uint32_t intent, uint8_t fppf);
