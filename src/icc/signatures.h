#pragma once
// ICC signatures the engine compares against: colour spaces, tags, tag types and the
// elements of multi-process-element tags. One spelling: FourCC of the four letters.

#include <cstdint>

#include "qor/fourcc.h"

// The profile file signature at byte 36 of the header.
inline constexpr uint32_t kProfileFileSignature = FourCC("acsp");

// Colour spaces and connection spaces.
inline constexpr uint32_t kSpaceGray = FourCC("GRAY");
inline constexpr uint32_t kSpaceRGB = FourCC("RGB ");
inline constexpr uint32_t kSpaceCMYK = FourCC("CMYK");
inline constexpr uint32_t kSpaceLab = FourCC("Lab ");
inline constexpr uint32_t kSpaceXYZ = FourCC("XYZ ");
// The low three bytes the n-colour spaces '2CLR' .. 'FCLR' share.
inline constexpr uint32_t kNColorTail = FourCC("0CLR") & 0x00FFFFFFu;

// Tags.
inline constexpr uint32_t kTagDescription = FourCC("desc");
inline constexpr uint32_t kTagLocalizedDescription = FourCC("dscm");
inline constexpr uint32_t kTagCopyright = FourCC("cprt");
inline constexpr uint32_t kTagRedColorant = FourCC("rXYZ");

// Tag types.
inline constexpr uint32_t kTypeText = FourCC("text");
inline constexpr uint32_t kTypeTextDescription = FourCC("desc");
inline constexpr uint32_t kTypeMultiLocalized = FourCC("mluc");
inline constexpr uint32_t kTypeLut8 = FourCC("mft1");
inline constexpr uint32_t kTypeLut16 = FourCC("mft2");
inline constexpr uint32_t kTypeLutAtoB = FourCC("mAB ");
inline constexpr uint32_t kTypeLutBtoA = FourCC("mBA ");
inline constexpr uint32_t kTypeMultiProcess = FourCC("mpet");

// Multi-process elements and the segments of a segmented curve.
inline constexpr uint32_t kElementCurveSet = FourCC("cvst");
inline constexpr uint32_t kElementMatrix = FourCC("matf");
inline constexpr uint32_t kElementCLUT = FourCC("clut");
inline constexpr uint32_t kElementSegmentedCurve = FourCC("curf");
inline constexpr uint32_t kSegmentFormula = FourCC("parf");
inline constexpr uint32_t kSegmentSampled = FourCC("samf");
