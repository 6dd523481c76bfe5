#pragma once
// Transform construction from profiles: settles the intents and the options that apply to a
// profile pair, returns identities for equal profiles, builds gamut tests through a Lab
// round trip, and carries out black point compensation inside the chosen CMM, inside the
// built-in engine, or through Lab for an external CMM. Runs under the engine lock.

#include <cstdint>

#include "runtime/qor_transform_flags.h"

class QORProfile;
class QORTransform;

// Every flag cleared except 'RLE ': the flags of probe and helper transforms.
inline constexpr QORTransformFlags kQORProbeFlags{0, 0, 0, 0, 0, 0, 0, 1};

// The Lab black of the version 4 perceptual reference medium.
inline constexpr uint16_t kQORPerceptualBlackL = 1028;

// One reference for the caller. kind is 0 (colour transform) or 1 (gamut test).
QORTransform* MakeTransformFromProfiles(QORProfile* source, QORProfile* destination, uint32_t intentWord,
                                        uint8_t compensation, const QORTransformFlags& flags, uint32_t engineKind,
                                        uint32_t cmm, uint32_t kind);
// The transform of one profile pair, with inverting stages around inverted gray profiles.
QORTransform* MakePairTransform(QORProfile* source, QORProfile* destination, uint32_t intentWord,
                                uint32_t engineKind, uint32_t cmm, uint16_t sourceBlackL,
                                uint16_t destinationBlackL, uint8_t cmmCompensation, const QORTransformFlags& flags);
// An external CMM's transform when one is chosen and succeeds, else the built-in engine's.
QORTransform* MakeCMMTransform(QORProfile* source, QORProfile* destination, uint32_t intentWord,
                               uint32_t engineKind, uint32_t cmm, uint16_t sourceBlackL,
                               uint16_t destinationBlackL, uint8_t cmmCompensation, const QORTransformFlags& flags);

// Applies a probe transform (no dither) to count packed pixels; loads and unloads it.
void ApplyProbe(QORTransform* transform, const void* source, uint32_t sourcePacking, void* destination,
                uint32_t destinationPacking, uint32_t count);
