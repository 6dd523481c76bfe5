/* Four-character codes: a u32 whose big-endian bytes spell the code ('gen ' = 0x67656E20). */
#ifndef QOR_FOURCC_H
#define QOR_FOURCC_H

#include <stdint.h>

#define QOR_FOURCC(a, b, c, d) \
  ((uint32_t)(uint8_t)(a) << 24 | (uint32_t)(uint8_t)(b) << 16 | (uint32_t)(uint8_t)(c) << 8 | (uint32_t)(uint8_t)(d))

#ifdef __cplusplus
/* Built from a four-letter string, never from a multi-character literal. */
constexpr uint32_t FourCC(const char (&s)[5]) {
  return QOR_FOURCC(s[0], s[1], s[2], s[3]);
}
#endif

#endif
