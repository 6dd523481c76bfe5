#pragma once
// The procedure ProfilesMatch, which compares two profiles by sampling probe transforms
// (transform/sampled_comparison.h). It runs in the frame of every procedure.

#include <cstdint>

class QORGlobals;

uint32_t ProfilesMatch(QORGlobals* engine, void* a, void* b, uint32_t* outMatch);
