#pragma once
// The nine video profiles of the catalogue ('r6nf' ... 'r7hS'), synthesised on request by
// the profile synthesis code.

#include <cstdint>

class QORGlobals;
class QORProfile;

// A new profile holding one reference; called by BuiltInProfile with video codes only.
QORProfile* BuildVideoProfile(QORGlobals* engine, uint32_t code);
