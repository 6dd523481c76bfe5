#pragma once
// Constructors of the optimized classes, as the selection calls them. Each returns a new
// transform with one reference for the caller and throws on failure; the exact transform keeps
// its own references, and a class that holds it takes one of its own.

#include <cstdint>

#include "transform/qor_transform.h"

// Table-driven classes, sampled from the exact transform on a fixed grid.
QORTransform* NewOptimizedCMYKtoCMYK(QORTransform* exact);
QORTransform* NewOptimizedCMYKtoLab(QORTransform* exact);
QORTransform* NewOptimizedCMYKtoRGB(QORTransform* exact, uint8_t level);
QORTransform* NewOptimizedCMYKtoXYZ(QORTransform* exact, uint8_t level);
QORTransform* NewOptimizedGrayTo32(QORTransform* exact);
QORTransform* NewOptimizedGrayToGray(QORTransform* exact);
QORTransform* NewOptimizedGrayToXYZ(QORTransform* exact);
QORTransform* NewOptimizedLabToLab(QORTransform* exact);
QORTransform* NewOptimizedLabToRGB(QORTransform* exact, uint8_t level);
QORTransform* NewOptimizedLabToXYZ(QORTransform* exact);
QORTransform* NewOptimizedRGBtoCMYK(QORTransform* exact);
QORTransform* NewOptimizedRGBtoGray(QORTransform* exact);
QORTransform* NewOptimizedRGBtoLab(QORTransform* exact);
QORTransform* NewOptimizedRGBtoRGB(QORTransform* exact, uint8_t level);
QORTransform* NewOptimizedRGBtoXYZ(QORTransform* exact, uint8_t level);
QORTransform* NewOptimizedXYZtoCMYK(QORTransform* exact);
QORTransform* NewOptimizedXYZtoRGB(QORTransform* exact, uint8_t level);

// Classes built from a decomposition the exact transform filled, and the over-range forms.
QORTransform* NewOptimizedMatrixRGBtoRGB(QORTransform* exact, const QORCurvesMatrixCurvesBlock& block);
QORTransform* NewOptimizedMatrixRGBtoXYZ(QORTransform* exact, const QORCurvesMatrixBlock& block);
QORTransform* NewOptimizedXYZtoMatrixRGB(QORTransform* exact, const QORMatrixCurvesBlock& block);
QORTransform* NewOptimizedMatrixRGBtoRGBOverRange(QORTransform* exact,
                                                  const QORFloatCurvesMatrixCurvesBlock& block);
QORTransform* NewOptimizedRGBtoRGBOverRange(QORTransform* exact, uint8_t level);
QORTransform* NewStandardLabToXYZ(QORTransform* exact);
// Whether a Lab to XYZ transform agrees with the CIE formula closely enough to need no table.
bool IsStandardLabToXYZ(QORTransform* exact);
