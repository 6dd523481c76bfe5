#pragma once
// The tag writers sample PostScript CIE-based colour spaces and their decode procedures, which
// the PostScript interop code evaluates. That code installs its evaluators here; until it
// does, a tag that needs them raises 'nImp'.

#include <cstdint>

struct CSARecord;
struct CSADecodeProc;

struct CSAEvaluationHooks {
  // The decode procedure over [min, max] at x.
  double (*evaluateDecode)(const CSADecodeProc* proc, double min, double max, double x);
  // The space at one point; with `normalised` the inputs are fractions of their ranges.
  void (*evaluateToXYZ)(const CSARecord* record, double xyz[3], uint8_t normalised, double in0,
                        double in1, double in2, double in3);
  // Y of the record's WhitePoint.
  double (*whiteY)(const CSARecord* record);
};

// Null removes them.
void SetCSAEvaluationHooks(const CSAEvaluationHooks* hooks) noexcept;

double CallEvaluateCSADecode(const CSADecodeProc* proc, double min, double max, double x);
void CallEvaluateCSAToXYZ(const CSARecord* record, double xyz[3], uint8_t normalised, double in0,
                          double in1, double in2, double in3);
double CallCSAWhiteY(const CSARecord* record);
