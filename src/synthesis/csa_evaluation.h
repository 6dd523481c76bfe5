#pragma once
// Evaluation of PostScript CIE-based colour spaces to CIE XYZ, and the tests that recognise
// what a space is. Pure functions of the host's record; 'parm' for what cannot be evaluated
// (a type outside 1..4, an unknown decode kind, a table that cannot be looked up). A test
// that meets such a failure passes it on.

#include <cstdint>

#include "qor/postscript.h"

double EvaluateCSADecode(const CSADecodeProc* proc, double min, double max, double x);

// With `normalised` each input is a fraction 0..1 of its range; inputs beyond the type's
// count are ignored. Negative X, Y, Z become 0.
void EvaluateCSAToXYZ(const CSARecord* record, double xyz[3], uint8_t normalised, double in0, double in1,
                      double in2, double in3);

// Trilinear: strings entry[0] and entry[1], bytes at offset, offset + stride, offset + 3 and
// offset + stride + 3, divided by 255.
double InterpolateCSATable3(const uint8_t* const* entry, uint64_t offset, uint64_t stride, double fi, double fj,
                            double fk);
// Linear along i of the trilinear values of strings (i, j), (i, j + 1) of rows i and i + 1.
double InterpolateCSATable4(const uint8_t* const* const* entry, uint64_t j, uint64_t offset, uint64_t stride,
                            double fi, double fj, double fk, double fl);

bool IsUnitRange3(const double range[6]) noexcept;
bool IsIdentityMatrix3(const double m[9]) noexcept;
bool AreCSADecodesIdentity(const CSADecodeProc procs[3], const double ranges[6]);

bool IsCSAXYZ(const CSARecord* record);
bool LooksLikeRGB(const CSARecord* record);
bool LooksLikeYCbCr(const CSARecord* record);
bool LooksLikeCMYK(const CSARecord* record);
bool CoversFullLabRange(const CSARecord* record) noexcept;
// labRanges: L minimum, L maximum, a minimum, a maximum, b minimum, b maximum.
bool IsCSALab(const CSARecord* record, const double labRanges[6]);
// The first three ranges of ABC (type 2) or DEF (type 3) limited to L 0..100, a, b -128..127.
void CSALabRanges(const CSARecord* record, double labRanges[6]) noexcept;

void EstimateCSAWhitePoint(const CSARecord* record, double xyz[3]);

// Lets the profile model's tag writers sample records.
void InstallCSAEvaluationHooks() noexcept;
