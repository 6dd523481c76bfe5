#pragma once
// The built-in profile catalogue: profiles carried in the library's read-only data and handed
// out by four-character code, the video codes synthesised on request, and the two code lists
// the profile database offers as installed profiles.
//
// Every profile returned holds one reference for the caller. Embedded profiles are ROM memory
// profiles over the library's bytes, so equal requests share one live object.

#include <cstdint>

class QORGlobals;
class QORProfile;

// Null, without an error, for a code outside the catalogue. Video codes are built by
// BuildVideoProfile. Opening an embedded profile fails only for want of memory.
QORProfile* BuiltInProfile(QORGlobals* engine, uint32_t code);

bool IsBuiltInVideoCode(uint32_t code) noexcept;

// The database's lists; an index at or beyond the count answers 0.
uint32_t RecommendedBuiltInProfileCount() noexcept;
uint32_t RecommendedBuiltInProfileCode(uint32_t index) noexcept;
uint32_t OtherBuiltInProfileCount() noexcept;
uint32_t OtherBuiltInProfileCode(uint32_t index) noexcept;

// Flag 0: 'LD50' (lut8); flag 1: the 488-byte lut16 Lab D50 profile. Both are identities.
QORProfile* BuiltInLabProfile(QORGlobals* engine, uint8_t flag);
QORProfile* BuiltInSRGBProfile(QORGlobals* engine);
QORProfile* BuiltInColorMatchRGBProfile(QORGlobals* engine);
QORProfile* BuiltInPCSXYZProfile(QORGlobals* engine);
QORProfile* BuiltInFlatXYZProfile(QORGlobals* engine);
QORProfile* BuiltInSYCC16Profile(QORGlobals* engine);
// The e-sYCC 8-bit profile of the bit-depth converter (not the one of code 'esY8').
QORProfile* BuiltInESYCC8Profile(QORGlobals* engine);
// The stored film printing-density profile of the film profile builders.
QORProfile* BuiltInPrintingDensityProfile(QORGlobals* engine);
