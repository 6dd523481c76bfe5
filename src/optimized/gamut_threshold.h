#pragma once
// The gamut-threshold flag as the gamut kernels see it. A builder that samples a gamut test
// wants graded bytes, but other threads apply gamut tests meanwhile without the engine lock:
// so the builder overrides the flag for its own thread only and the engine's flag never moves.

#include <cstdint>

class QORGlobals;

// The calling thread's override while one is in force, else the engine's flag.
uint8_t EffectiveGamutThreshold(QORGlobals* engine) noexcept;

// Clears the flag for this thread for the scope; the previous override comes back at its end.
class QORGradedGamutScope {
 public:
  QORGradedGamutScope() noexcept;
  ~QORGradedGamutScope();
  QORGradedGamutScope(const QORGradedGamutScope&) = delete;
  QORGradedGamutScope& operator=(const QORGradedGamutScope&) = delete;

 private:
  int previous_;
};
