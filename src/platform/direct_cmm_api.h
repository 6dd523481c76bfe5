#pragma once
/* The six entry points of a direct external CMM library, as this platform defines them (the
   stand-in in stand-ins/directcmm implements them). Boolean results are non-zero on success. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct DirectCMMProfile {
  void* data;     /* a copy of all the profile's bytes */
  uint32_t size;
} DirectCMMProfile;

typedef void* (*QORxCMMCreateMultiProfileTransform)(DirectCMMProfile* const* profiles, uint32_t count,
                                                    const uint32_t* intents, uint32_t intentCount, uint32_t flags);
typedef void* (*QORxCMMCreateMultiProfileTransformEx)(DirectCMMProfile* const* profiles, uint32_t count,
                                                      const uint32_t* intents, uint32_t intentCount,
                                                      uint32_t flags, uint8_t compensation);
typedef uint8_t (*QORxCMMIsBlackPointCompensationSupported)(void);
typedef uint8_t (*QORxCMMDeleteTransform)(void* transform);
typedef uint8_t (*QORxCMMTranslateColors)(void* transform, const void* input, uint32_t count, uint32_t inputType,
                                          void* output, uint32_t outputType);
typedef uint8_t (*QORxCMMTranslateColorsGeneral)(void* transform, const void* input, uint32_t inputFormat,
                                                 uint32_t width, uint32_t height, uint32_t inputStride, void* output,
                                                 uint32_t outputFormat, uint32_t outputStride);

/* A registered ICM CMM module's information entry point (5: its description's string id). */
typedef uint32_t (*QORCMGetInfo)(uint32_t what);

#ifdef __cplusplus
}
#endif
