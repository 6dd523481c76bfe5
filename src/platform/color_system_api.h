#pragma once
/* The entry points of the colour system library as this platform defines them (the colour
   system's own C interface; the stand-in in stand-ins/colorsystem implements it). Boolean
   results are non-zero on success. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QOR_COLOR_SYSTEM_LIBRARY "libqorcolorsystem.so"

enum { QOR_PROFILE_FILENAME = 1, QOR_PROFILE_MEMBUFFER = 2 };

typedef struct QORSystemProfile {
  uint32_t type;     /* QOR_PROFILE_MEMBUFFER */
  const void* data;
  uint32_t size;
} QORSystemProfile;

typedef void* (*QOROpenColorProfileW)(const QORSystemProfile* profile, uint32_t access, uint32_t share,
                                      uint32_t creation);
typedef int32_t (*QORCloseColorProfile)(void* profile);
typedef int32_t (*QORSelectCMM)(uint32_t cmm);
typedef void* (*QORCreateMultiProfileTransform)(void* const* profiles, uint32_t count, const uint32_t* intents,
                                                uint32_t intentCount, uint32_t flags, uint32_t cmmIndex);
/* count records of 16 bytes of the input colour type into records of the output type. */
typedef int32_t (*QORTranslateColors)(void* transform, const void* input, uint32_t count, uint32_t inputType,
                                      void* output, uint32_t outputType);
typedef int32_t (*QORTranslateBitmapBits)(void* transform, const void* input, uint32_t inputFormat, uint32_t width,
                                          uint32_t height, uint32_t inputStride, void* output, uint32_t outputFormat,
                                          uint32_t outputStride, void* callback, uint64_t callbackData);
typedef int32_t (*QORCheckColors)(void* transform, const void* input, uint32_t count, uint32_t inputType,
                                  uint8_t* result);
typedef int32_t (*QORDeleteColorTransform)(void* transform);
/* The colour directory as UTF-16 into *size bytes; *size receives the bytes needed. */
typedef int32_t (*QORGetColorDirectoryW)(const char16_t* machine, char16_t* buffer, uint32_t* size);
/* File names of the directory's profiles, each NUL-terminated, a second NUL at the end. */
typedef int32_t (*QOREnumColorProfilesA)(const char* machine, const void* filter, uint8_t* buffer, uint32_t* size,
                                         uint32_t* count);
typedef int32_t (*QOREnumColorProfilesW)(const char16_t* machine, const void* filter, uint8_t* buffer,
                                         uint32_t* size, uint32_t* count);
typedef int32_t (*QORGetColorProfileFromHandle)(void* profile, uint8_t* buffer, uint32_t* size);
typedef void* (*QORWcsCreateIccProfile)(void* profile, uint32_t options);

#ifdef __cplusplus
}
#endif
