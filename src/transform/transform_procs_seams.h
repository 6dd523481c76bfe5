#pragma once
// What the transform procedures ask of the mixers. Each returns a new transform with one
// reference.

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
