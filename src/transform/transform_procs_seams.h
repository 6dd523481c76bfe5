#pragma once
// What the transform procedures ask of the mixers, the HDR toning transform and the wrappers
// that follow the engine choice. Each returns a new transform with one reference.

#include <cstdint>

#include "qor/interface2.h"

class QORGlobals;
class QORProfile;
class QORTransform;

QORTransform* NewSpotMixerXYZ(QORGlobals* engine, const QORColorXYZ& color, double opacity, QORProfile* profile);
QORTransform* NewTintMixerXYZ(QORGlobals* engine, const QORTintEntry* table, double opacity);
QORTransform* NewAlphaMixerXYZ(QORGlobals* engine, const QORColorXYZ& color, double opacity);
QORTransform* NewCheckerMixerXYZ(QORGlobals* engine, uint32_t squareSize, const QORColorXYZ& color1,
                                 const QORColorXYZ& color2);
// A transform rebuilt whenever the engine choice changes (takes its own reference on t).
QORTransform* MakeBinaryWrapper(QORTransform* t, QORProfile* source, QORProfile* destination, uint32_t intentWord,
                                uint8_t compensation, uint32_t engineKind, uint32_t cmm, uint32_t kind);
QORTransform* MakeOptimizedWrapper(QORTransform* optimized, QORTransform* original, uint8_t level);
