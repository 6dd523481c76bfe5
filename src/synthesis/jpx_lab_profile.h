#pragma once
// Version 4.0 input profiles for JPEG 2000 CIELab images: device space '3CLR' (the three
// decoded channels normalised to 0..1), PCS XYZ. Callers hold the engine lock.

#include <cstdint>

#include "qor/calibration.h"

class QORGlobals;
class QORProfile;

// A new profile (one reference). 'parm' for a bit depth outside 1..31 (b at least 3 for its
// default offset), a record whose ranges or offsets exceed the code range, leave a PCS
// channel without span or need curve or matrix values beyond s15Fixed16, and an unknown
// illuminant. Without a record, or with a zero range
// in it, the default parameters and D50 are used.
QORProfile* BuildJPXLabProfile(QORGlobals* engine, const uint8_t bits[3], const JPXLabParams* params);

// The illuminant's white and its adaptation to D50 (row by row); 'parm' for an unknown code.
void IlluminantWhiteAndAdaptation(double adaptation[9], double& X, double& Y, double& Z, uint32_t illuminant);
