#pragma once
// Version 2.1 ICC profiles that reproduce PostScript CIE-based colour spaces: matrix/TRC for
// a curves-and-matrix space, gray TRC for CIEBasedA, Lab luts for CIELAB encodings, a lut
// taken from a DEF(G) table that encodes Lab or XYZ, otherwise a lut sampled from the space.

#include <cstdint>

#include "qor/postscript.h"

class CProfileBuilder;
class QORGlobals;
class QORProfile;
class QORString;

// Curves (decode procedures over 0..1) with their maxima and the 3x4 matrix from the curve
// outputs to X, Y, Z.
struct CSAMatrixTRC {
  CSADecodeProc curves[3];
  double maxima[3];
  double matrix[12];
};

// A new profile (one reference). Intent 0..3; 'parm' for a record that cannot be evaluated
// or adapted, 'bDes' for a description with empty ASCII text.
QORProfile* BuildProfileFromCSA(QORGlobals* engine, const CSARecord& record, uint32_t intent,
                                QORString* description);

// False when the space is no curves-and-matrix space; curves made here sample into `samples`.
bool ExtractCSAMatrixTRC(const CSARecord& record, uint32_t space, CSAMatrixTRC& out, double samples[768]);

// The profile with an 'A2B0' made from a DEF(G) table that encodes Lab or XYZ, or null when
// the table cannot be taken as it is.
QORProfile* BuildCSALutTags(QORGlobals* engine, const CSARecord& record, CProfileBuilder& builder, uint32_t space,
                            QORString* description);

// 'desc' from the description's ASCII text, or "Profile %u from PostScript CSA" with the
// checksum of the profile made without it; then the profile.
QORProfile* AddCSADescriptionAndMakeProfile(QORGlobals* engine, CProfileBuilder& builder, QORString* description);
