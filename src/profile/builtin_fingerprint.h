#pragma once
// Fingerprint of the built-in Flat XYZ profile ('fXYZ'), which the monitor-profile test
// compares against; the engine keeps the value once computed.

#include <cstdint>

class QORGlobals;

// Computed on first use and kept in the engine's slot.
uint32_t BuiltinFingerprint(QORGlobals* engine);
