#pragma once
// Fingerprint of the built-in Flat XYZ profile ('fXYZ'), which the monitor-profile test
// compares against; QORGlobals keeps the value once computed.

#include <cstdint>

class QORGlobals;

uint32_t ComputeBuiltinFingerprint(QORGlobals* engine);
