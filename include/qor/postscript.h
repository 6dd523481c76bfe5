/* PostScript CIE-based colour spaces as hosts hand them over, already parsed: every
 * procedure sampled, every table a tree of byte strings. The engine reads the record during
 * one call only; the sample arrays and strings stay the host's. */
#ifndef QOR_POSTSCRIPT_H
#define QOR_POSTSCRIPT_H

#include <stddef.h>
#include <stdint.h>

#include "qor/static_assert.h"

#define QOR_CSA_BASED_A 1u
#define QOR_CSA_BASED_ABC 2u
#define QOR_CSA_BASED_DEF 3u
#define QOR_CSA_BASED_DEFG 4u

#define QOR_CSA_DECODE_IDENTITY 0u
#define QOR_CSA_DECODE_SAMPLED 5u

/* One decode procedure: identity (samples not read) or 256 samples of its output at
 * minimum + i / 255 x (maximum - minimum) of the range it belongs to. */
typedef struct CSADecodeProc {
  uint32_t kind;
  const double* samples;
} CSADecodeProc;

typedef struct CSARecord {
  uint32_t type;          /* QOR_CSA_BASED_A ... QOR_CSA_BASED_DEFG */
  double rangeABC[6];     /* minimum, maximum per channel; RangeA is the first pair */
  double rangeDEFG[8];
  double rangeHIJK[8];    /* the table's input domain after DecodeDEF(G) */
  double rangeLMN[6];
  CSADecodeProc decodeABC[3]; /* DecodeA is the first */
  CSADecodeProc decodeDEFG[4];
  CSADecodeProc decodeLMN[3];
  double matrixABC[9];    /* PostScript order: L = A a + B d + C g, ... */
  double matrixLMN[9];
  /* DEF: m1 strings of m2 x m3 x 3 bytes; DEFG: m1 x m2 strings of m3 x m4 x 3 bytes. */
  const uint8_t* const* tableDEF;
  const uint8_t* const* const* tableDEFG;
  int32_t tableSize[4];
  double whitePoint[3];
  double reserved[3];     /* not read */
  uint32_t tablePrecision; /* 2: 16-bit lut tags in a profile made from the space */
  uint32_t gridPoints;     /* 3..64 per input of a sampled lut; otherwise 33 or 11 */
} CSARecord;

QOR_STATIC_ASSERT(sizeof(CSADecodeProc) == 16, "CSADecodeProc layout");
QOR_STATIC_ASSERT(sizeof(CSARecord) == 624, "CSARecord layout");
QOR_STATIC_ASSERT(offsetof(CSARecord, rangeABC) == 8, "CSARecord layout");
QOR_STATIC_ASSERT(offsetof(CSARecord, rangeDEFG) == 56, "CSARecord layout");
QOR_STATIC_ASSERT(offsetof(CSARecord, rangeHIJK) == 120, "CSARecord layout");
QOR_STATIC_ASSERT(offsetof(CSARecord, rangeLMN) == 184, "CSARecord layout");
QOR_STATIC_ASSERT(offsetof(CSARecord, decodeABC) == 232, "CSARecord layout");
QOR_STATIC_ASSERT(offsetof(CSARecord, decodeDEFG) == 280, "CSARecord layout");
QOR_STATIC_ASSERT(offsetof(CSARecord, decodeLMN) == 344, "CSARecord layout");
QOR_STATIC_ASSERT(offsetof(CSARecord, matrixABC) == 392, "CSARecord layout");
QOR_STATIC_ASSERT(offsetof(CSARecord, matrixLMN) == 464, "CSARecord layout");
QOR_STATIC_ASSERT(offsetof(CSARecord, tableDEF) == 536, "CSARecord layout");
QOR_STATIC_ASSERT(offsetof(CSARecord, tableDEFG) == 544, "CSARecord layout");
QOR_STATIC_ASSERT(offsetof(CSARecord, tableSize) == 552, "CSARecord layout");
QOR_STATIC_ASSERT(offsetof(CSARecord, whitePoint) == 568, "CSARecord layout");
QOR_STATIC_ASSERT(offsetof(CSARecord, reserved) == 592, "CSARecord layout");
QOR_STATIC_ASSERT(offsetof(CSARecord, tablePrecision) == 616, "CSARecord layout");
QOR_STATIC_ASSERT(offsetof(CSARecord, gridPoints) == 620, "CSARecord layout");

#endif
