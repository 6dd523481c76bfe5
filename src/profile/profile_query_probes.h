#pragma once
// What the profile queries need from transform construction and black-point estimation.
// The one header declared below and defined above: profile declares these probes, the
// transform layer defines them (transform/black_point.cpp, transform/construction.cpp), so
// that a query can run a transform without profile including transform.

#include <cstdint>

class QORProfile;

// A probe transform: MakeTransformFromProfiles from source to destination with the intent,
// compensation off, every option flag cleared except 'RLE ', the built-in engine (kind 0,
// CMM 0) and the colour-transform kind, applied with QORTransform::ApplyBuffer to count
// packed pixels.
void RunProbeTransform(QORProfile* source, QORProfile* destination, uint32_t intent,
                       uint32_t sourcePacking, const void* sourcePixels,
                       uint32_t destinationPacking, void* destinationPixels, uint32_t count);

// A gray profile whose device 0 is lighter than its full value (transform construction).
bool IsInvertedGrayProfile(QORProfile* profile, uint32_t engineKind, uint32_t cmm);

// Black L in 16-bit units (32768 is L* 100) for intent 0, 1 or 2 (black-point estimation).
uint16_t EstimateSourceBlackPoint(QORProfile* profile, uint32_t intent, uint32_t engineKind, uint32_t cmm);
uint16_t EstimateDestinationBlackPoint(QORProfile* profile, uint32_t intent, uint32_t engineKind, uint32_t cmm);
