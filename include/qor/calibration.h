/* Calibration parameter records that hosts fill for the Make procedures and hand in empty
 * for the Extract procedures. The engine reads or writes them during one call only. */
#ifndef QOR_CALIBRATION_H
#define QOR_CALIBRATION_H

#include <stddef.h>
#include <stdint.h>

#include "qor/static_assert.h"

/* One tone curve. A count of 1 is a gamma in u8Fixed8 form (one u16 entry: gamma x 256),
 * whatever the width says. */
typedef struct CurveRecord {
  uint32_t width;      /* 1: 8-bit entries; any other value: 16-bit entries in host order */
  uint32_t count;      /* entries */
  const void* entries; /* the caller's */
} CurveRecord;

/* Eighteen doubles: channel gammas; XYZ of the full red, green and blue primaries (the
 * columns of the RGB-to-XYZ matrix); the media white; the media black. */
typedef struct CalRGBParams {
  double gamma[3];
  double red[3];
  double green[3];
  double blue[3];
  double white[3];
  double black[3];
} CalRGBParams;

/* Gamma; x, y of red, green, blue and white. */
typedef struct SimpleRGBParams {
  double gamma;
  double redX, redY;
  double greenX, greenY;
  double blueX, blueY;
  double whiteX, whiteY;
} SimpleRGBParams;

typedef struct CalGrayParams {
  double gamma;
  double white[3];
  double black[3];
} CalGrayParams;

typedef struct CalBlackParams {
  CurveRecord toneRamp; /* the ink's tone curve */
  double white[3];
  double black[3];
} CalBlackParams;

typedef struct CalLabParams {
  double white[3];
  double black[3];
  int32_t aMin, aMax; /* range of a* in Lab units */
  int32_t bMin, bMax; /* range of b* in Lab units */
} CalLabParams;

/* A JPEG 2000 CIELab declaration: range and offset of L, a and b in code units, and the
 * illuminant code ('D50' 0x00443530, ..., or 'CT' in the high 16 bits and kelvin below). */
typedef struct JPXLabParams {
  uint32_t rangeL, offsetL;
  uint32_t rangeA, offsetA;
  uint32_t rangeB, offsetB;
  uint32_t illuminant;
} JPXLabParams;

QOR_STATIC_ASSERT(sizeof(CurveRecord) == 16, "CurveRecord layout");
QOR_STATIC_ASSERT(offsetof(CurveRecord, width) == 0, "CurveRecord layout");
QOR_STATIC_ASSERT(offsetof(CurveRecord, count) == 4, "CurveRecord layout");
QOR_STATIC_ASSERT(offsetof(CurveRecord, entries) == 8, "CurveRecord layout");
QOR_STATIC_ASSERT(sizeof(CalRGBParams) == 144, "CalRGBParams layout");
QOR_STATIC_ASSERT(offsetof(CalRGBParams, red) == 24, "CalRGBParams layout");
QOR_STATIC_ASSERT(offsetof(CalRGBParams, green) == 48, "CalRGBParams layout");
QOR_STATIC_ASSERT(offsetof(CalRGBParams, blue) == 72, "CalRGBParams layout");
QOR_STATIC_ASSERT(offsetof(CalRGBParams, white) == 96, "CalRGBParams layout");
QOR_STATIC_ASSERT(offsetof(CalRGBParams, black) == 120, "CalRGBParams layout");
QOR_STATIC_ASSERT(sizeof(SimpleRGBParams) == 72, "SimpleRGBParams layout");
QOR_STATIC_ASSERT(offsetof(SimpleRGBParams, redX) == 8, "SimpleRGBParams layout");
QOR_STATIC_ASSERT(offsetof(SimpleRGBParams, whiteY) == 64, "SimpleRGBParams layout");
QOR_STATIC_ASSERT(sizeof(CalGrayParams) == 56, "CalGrayParams layout");
QOR_STATIC_ASSERT(offsetof(CalGrayParams, white) == 8, "CalGrayParams layout");
QOR_STATIC_ASSERT(offsetof(CalGrayParams, black) == 32, "CalGrayParams layout");
QOR_STATIC_ASSERT(sizeof(CalBlackParams) == 64, "CalBlackParams layout");
QOR_STATIC_ASSERT(offsetof(CalBlackParams, white) == 16, "CalBlackParams layout");
QOR_STATIC_ASSERT(offsetof(CalBlackParams, black) == 40, "CalBlackParams layout");
QOR_STATIC_ASSERT(sizeof(CalLabParams) == 64, "CalLabParams layout");
QOR_STATIC_ASSERT(offsetof(CalLabParams, black) == 24, "CalLabParams layout");
QOR_STATIC_ASSERT(offsetof(CalLabParams, aMin) == 48, "CalLabParams layout");
QOR_STATIC_ASSERT(offsetof(CalLabParams, bMax) == 60, "CalLabParams layout");
QOR_STATIC_ASSERT(sizeof(JPXLabParams) == 28, "JPXLabParams layout");
QOR_STATIC_ASSERT(offsetof(JPXLabParams, rangeA) == 8, "JPXLabParams layout");
QOR_STATIC_ASSERT(offsetof(JPXLabParams, illuminant) == 24, "JPXLabParams layout");

#endif
