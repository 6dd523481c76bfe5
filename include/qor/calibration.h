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

/* A CMYK input profile from measurements: the XYZ of the sixteen ink combinations at full
 * strength (paper, K, C, M, Y, CM, CY, CK, MY, MK, YK, CMY, CMK, CYK, MYK, CMYK), the cyan,
 * magenta, yellow and black input curves, an output gamma (1.0 for none; ignored when the cyan
 * curve has fewer than 3 entries), the media white, and three doubles the engine does not read. */
typedef struct CalCMYKParams {
  double corners[16][3];
  CurveRecord inputCurves[4];
  double outputGamma;
  double white[3];
  double unused[3];
} CalCMYKParams;

/* Host conversions called while a callback CMYK profile is written, once per table node.
 * CMYK in [0, 1] to L 0..100, a and b -128..127; Lab to CMYK, clearing *inGamut (1 on entry)
 * for a colour outside the gamut. */
typedef void (*QORCMYKToLabProc)(const double* cmyk, double* lab);
typedef void (*QORLabToCMYKProc)(const double* lab, double* cmyk, uint32_t* inGamut);

/* A CMYK profile whose tables the host's conversions fill: the CMYK-to-Lab table with its
 * curves and grid, and, for an output profile, the Lab-to-CMYK and gamut tables (a null
 * labToCMYK makes an input profile). Grids hold 2 to 255 points per input. */
typedef struct CallbackCMYKParams {
  CurveRecord cmykInputCurves[4];
  QORCMYKToLabProc cmykToLab;
  CurveRecord labOutputCurves[3];
  uint32_t cmykToLabGridPoints;
  uint32_t reserved1;
  CurveRecord labInputCurves[3];
  QORLabToCMYKProc labToCMYK;
  CurveRecord cmykOutputCurves[4];
  uint32_t labToCMYKGridPoints;
  uint32_t reserved2;
  double white[3];
} CallbackCMYKParams;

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
QOR_STATIC_ASSERT(sizeof(CalCMYKParams) == 504, "CalCMYKParams layout");
QOR_STATIC_ASSERT(offsetof(CalCMYKParams, inputCurves) == 384, "CalCMYKParams layout");
QOR_STATIC_ASSERT(offsetof(CalCMYKParams, outputGamma) == 448, "CalCMYKParams layout");
QOR_STATIC_ASSERT(offsetof(CalCMYKParams, white) == 456, "CalCMYKParams layout");
QOR_STATIC_ASSERT(offsetof(CalCMYKParams, unused) == 480, "CalCMYKParams layout");
QOR_STATIC_ASSERT(sizeof(CallbackCMYKParams) == 280, "CallbackCMYKParams layout");
QOR_STATIC_ASSERT(offsetof(CallbackCMYKParams, cmykToLab) == 64, "CallbackCMYKParams layout");
QOR_STATIC_ASSERT(offsetof(CallbackCMYKParams, labOutputCurves) == 72, "CallbackCMYKParams layout");
QOR_STATIC_ASSERT(offsetof(CallbackCMYKParams, cmykToLabGridPoints) == 120, "CallbackCMYKParams layout");
QOR_STATIC_ASSERT(offsetof(CallbackCMYKParams, labInputCurves) == 128, "CallbackCMYKParams layout");
QOR_STATIC_ASSERT(offsetof(CallbackCMYKParams, labToCMYK) == 176, "CallbackCMYKParams layout");
QOR_STATIC_ASSERT(offsetof(CallbackCMYKParams, cmykOutputCurves) == 184, "CallbackCMYKParams layout");
QOR_STATIC_ASSERT(offsetof(CallbackCMYKParams, labToCMYKGridPoints) == 248, "CallbackCMYKParams layout");
QOR_STATIC_ASSERT(offsetof(CallbackCMYKParams, white) == 256, "CallbackCMYKParams layout");
QOR_STATIC_ASSERT(sizeof(JPXLabParams) == 28, "JPXLabParams layout");
QOR_STATIC_ASSERT(offsetof(JPXLabParams, rangeA) == 8, "JPXLabParams layout");
QOR_STATIC_ASSERT(offsetof(JPXLabParams, illuminant) == 24, "JPXLabParams layout");

#endif
