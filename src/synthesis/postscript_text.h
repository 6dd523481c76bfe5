#pragma once
// Emitters of PostScript language text shared by the CSA and CRD writers. Every emitter
// appends to an output buffer that stores or only counts, so one code path measures and
// writes. Dictionary entries take the form "dup /Name value put" used while a dictionary on
// the operand stack is filled.

#include <cstdint>

#include "transform/engine/output_buffer.h"

class ICCStep1DTable;
class ICCStepMDTable;
class QORProfile;

void WritePostScriptText(QOROutputBuffer& out, const char* text);
void WritePostScriptInteger(QOROutputBuffer& out, uint32_t value);
// Rounded half-up at the given fraction digit, no exponent, no trailing zeros. 'bPro' for a
// value that is not finite or whose scaled form is not (the digit loop would not end).
void WritePostScriptNumber(QOROutputBuffer& out, double value, uint32_t digits = 10);
// A string literal; unbalanced parentheses and bytes outside printable ASCII are escaped.
void WritePostScriptString(QOROutputBuffer& out, const uint8_t* bytes, uint32_t count);

// The channel name ("A", "ABC", "DEF", "DEFG", "LMN", "PQR") gives the channel count and the
// suffix of the entry names. Arrays hold one element per channel and may be null.
void WritePostScriptDecode(QOROutputBuffer& out, const char* name, const double* offsets, const double* scales,
                           const ICCStep1DTable* const* curves);
void WritePostScriptDecodeRange(QOROutputBuffer& out, const char* name, const double* offsets,
                                const double* scales);
void WritePostScriptEncode(QOROutputBuffer& out, const char* name, const ICCStep1DTable* const* curves,
                           const double* offsets);
void WritePostScriptEncodeRange(QOROutputBuffer& out, const char* name, const double* offsets);
// The coefficient columns of a 3x4 matrix; the offsets are not written.
void WritePostScriptMatrix(QOROutputBuffer& out, const char* name, const double matrix[12]);
void WritePostScriptMatrixLMN(QOROutputBuffer& out, double x, double y, double z);
// Grid sizes and hex strings of a 3- or 4-input table, ending in "]".
void WritePostScriptTable(QOROutputBuffer& out, const ICCStepMDTable& table);

// /CreationDate, /RenderingIntent, /Description, /ColorSpace, /Copyright, /ProfileID.
// 'bPro' for an intent outside 0-3.
void WritePostScriptDictEntries(QOROutputBuffer& out, QORProfile* profile, uint32_t intent);
