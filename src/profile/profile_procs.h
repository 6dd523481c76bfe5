#pragma once
// The profile procedures of the procedure table. Each takes the engine first, then the
// host's arguments, and returns 0 or a four-character code. Handles come and go as the
// addresses of QORProfile and QORString objects; a profile or string handed out holds one
// reference for the caller.
//
// On an engine failure profile and string outs become null and u32 outs 0 (ProfileIntent
// stores 1); ProfileID and ProfileHeader clear their bytes, ProfileTagInfo each out given.
// ProfileColorants leaves its out alone (so does QueryProfile, in profile/profile_query.h), as do the 'fnf ' of
// ProfileFileName, the header check of SetProfileHeader and the null-bytes and short-size
// checks of MakeBufferProfile.

#include <cstdint>

#include "qor/interface2.h"

class QORGlobals;

// A RAM profile with its own copy of the bytes; a profile above 8192 bytes is replaced by the
// installed profile of its description when the two are equal.
uint32_t MakeBufferProfile(QORGlobals* engine, QORProfileRef* outProfile, const void* bytes, uint32_t size);
// MakeBufferProfile with the size taken from the header.
uint32_t MakeRAMProfile(QORGlobals* engine, QORProfileRef* outProfile, const void* bytes);
// A profile over the caller's bytes, sized by the header; no copy is made.
uint32_t MakeROMProfile(QORGlobals* engine, QORProfileRef* outProfile, const void* bytes);
// The header check of the caller's bytes; no engine, no lock.
uint32_t ValidateHostProfileHeader(QORGlobals* engine, uint32_t* outSize, const void* bytes);

uint32_t ProfileData(QORGlobals* engine, void* profile, void* destination);
uint32_t ProfileCopyData(QORGlobals* engine, void* profile, uint32_t offset, uint32_t length,
                         void* destination);
uint32_t ProfileHeader(QORGlobals* engine, void* profile, QORProfileHeaderRecord* outHeader);
uint32_t ProfileTagInfo(QORGlobals* engine, void* profile, uint32_t signature, uint32_t* outOffset,
                        uint32_t* outSize);
uint32_t ProfileID(QORGlobals* engine, void* profile, uint8_t* outID);
uint32_t ProfileColorSpace(QORGlobals* engine, void* profile, uint32_t* outSpace);
uint32_t ProfileIntent(QORGlobals* engine, void* profile, uint32_t* outIntent);

uint32_t ProfileDescription(QORGlobals* engine, void* profile, QORStringRef* outString);
uint32_t ProfileCopyright(QORGlobals* engine, void* profile, QORStringRef* outString);
uint32_t ProfileFileName(QORGlobals* engine, void* profile, QORStringRef* outString);

uint32_t SetProfileIntent(QORGlobals* engine, QORProfileRef* outProfile, void* profile, uint32_t intent);
uint32_t SetProfileHeader(QORGlobals* engine, QORProfileRef* outProfile, void* profile,
                          const QORProfileHeaderRecord* header);
uint32_t SetProfileTag(QORGlobals* engine, QORProfileRef* outProfile, void* profile, uint32_t signature,
                       uint32_t size, const void* data);

uint32_t ProfileInputCapable(QORGlobals* engine, void* profile, uint32_t* outCapable);
uint32_t ProfileOutputCapable(QORGlobals* engine, void* profile, uint32_t* outCapable);
uint32_t ProfileOverRange(QORGlobals* engine, void* profile, uint32_t* outCode);
uint32_t ProfileColorants(QORGlobals* engine, void* profile, QORColorantRecord* outColorants);

uint32_t ProfilesEqual(QORGlobals* engine, void* a, void* b, uint32_t* outEqual);
uint32_t ProfilesEquivalent(QORGlobals* engine, void* a, void* b, uint32_t* outEquivalent);
