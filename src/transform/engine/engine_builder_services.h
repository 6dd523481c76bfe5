#pragma once
// What the engine transform builder hands on to the black-preserving CMYK transforms.

#include <cstdint>

class QORProfile;
class QORTransform;

// Black-preserving CMYK to CMYK transform built on the plain one, one reference; pall 0
// keeps black alone, 1 also each single ink.
QORTransform* MakeCMYKBlackPreservingTransform(QORTransform* plain, QORProfile* source, QORProfile* destination,
                                               uint32_t intentWord, uint16_t sourceBlackL,
                                               uint16_t destinationBlackL, uint8_t rle, uint8_t pall);
// RGB to CMYK transform printing neutrals with black ink alone, one reference.
QORTransform* MakeRGBToCMYKKOnlyTransform(QORTransform* plain, QORProfile* source, QORProfile* destination,
                                          uint32_t intentWord);
