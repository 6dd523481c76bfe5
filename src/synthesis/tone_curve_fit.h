#pragma once
// Reducing a sampled response along one device axis to a tone curve: progress along the chord
// from the first sample to the last, and a power-law fit that recognises the sRGB shape and
// says whether the model reproduces the samples. Pure functions; nothing allocated or raised.

#include <cstdint>

// progress[i] = parameter of point i's projection onto the chord from point 0 to point n - 1,
// clamped to [0, 1]; 0 everywhere when the chord has no length.
void ProjectOntoChord(const double (*points)[3], uint32_t n, double* progress);

// Gamma of the run (value i at device value i / (n - 1)); clears exact when the model does not
// reproduce it within 0.001, for the sRGB shape (reported as 2.2) and for runs of two or fewer.
double FitToneCurve(const double* progress, uint32_t n, uint8_t& exact);
