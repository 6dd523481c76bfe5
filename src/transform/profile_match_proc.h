#pragma once
// The procedure ProfilesMatch, which compares two profiles by sampling probe transforms
// (transform/sampled_comparison.h). It shares the frame of the profile procedures.

#include <cstdint>

class QORGlobals;

uint32_t ProfilesMatch(QORGlobals* engine, void* a, void* b, uint32_t* outMatch);
