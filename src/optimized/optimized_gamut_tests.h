#pragma once
// Table-driven replacements of gamut tests with Lab, RGB or CMYK input: the test sampled on
// a 33^3, 32^3 or 16^4 grid with graded bytes. Each returns a new transform with one
// reference and throws on failure; the sampled test keeps its reference count.

#include "transform/qor_transform.h"

QORTransform* MakeOptimizedLabGamut(QORTransform* exact);
QORTransform* MakeOptimizedRGBGamut(QORTransform* exact);
QORTransform* MakeOptimizedCMYKGamut(QORTransform* exact);
