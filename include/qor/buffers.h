/* Buffer descriptors that hosts write for general (planar or strided) pixel buffers. */
#ifndef QOR_BUFFERS_H
#define QOR_BUFFERS_H

#include <stddef.h>
#include <stdint.h>

#include "qor/packing.h"
#include "qor/static_assert.h"

/* Most planes a descriptor can carry: one per channel of the widest colour space ('FCLR'). */
#define QOR_MAX_BUFFER_PLANES 15

/* Bits of BufferDescriptor.flags: encodings of the host's samples in a general buffer. */
enum BufferDescriptorFlags {
  QOR_BUFFER_FULL_RANGE_16 = 0x01,   /* 16-bit samples 0..65535 for 0.0..1.0 */
  QOR_BUFFER_SIGNED_AB = 0x02,       /* Lab a and b two's complement with 0 for 0 */
  QOR_BUFFER_LAB_V2_ENCODING = 0x04, /* 16-bit Lab in the ICC version 2 encoding */
  QOR_BUFFER_BYTE_SWAPPED = 0x08,    /* 16-bit samples and words stored high byte first */
  QOR_BUFFER_PACKED_REVERSED = 0x10, /* first channel in the lowest bits of a packed word */
  QOR_BUFFER_PACKED_555 = 0x20,      /* RGB in one 16-bit word, 5-5-5 */
  QOR_BUFFER_PACKED_565 = 0x40,      /* RGB in one 16-bit word, 5-6-5 */
  QOR_BUFFER_PACKED_10_BIT = 0x80,   /* three 10-bit fields in one 32-bit word */
  QOR_BUFFER_LAB_SCALED_16 = 0x100   /* 16-bit Lab, L full range, a and b scaled by 257/128 */
};

/* One channel of a general buffer. */
typedef struct BufferPlane {
  void* plane;         /* the channel's sample at the buffer's first row and column */
  int32_t rowStep;     /* bytes to the sample below */
  int32_t columnStep;  /* bytes to the sample to the right */
  uint32_t invert;     /* non-zero: the plane holds the complement */
  uint32_t reserved;   /* carried along by sub-rectangles, otherwise not read */
} BufferPlane;

/* A packed buffer (packing != 0, data) or a general one (packing == 0, one plane per channel).
 * Only the first `channels` planes need to be present in the host's memory. */
typedef struct BufferDescriptor {
  uint32_t packing;        /* packing code for the packed form, 0 for the general form */
  uint32_t space;          /* general form: ICC colour-space signature, or 0 with 0 channels */
  uint32_t channels;       /* general form: number of planes */
  uint32_t bytesPerSample; /* general form: 1, 2 or 4 */
  uint32_t flags;          /* general form: BufferDescriptorFlags */
  uint32_t originRow;      /* row of the first pixel within the whole image */
  uint32_t originColumn;   /* column of the first pixel within the whole image */
  uint32_t reserved;
  union {
    void* data;                                /* packed form: first pixel, rows without gaps */
    BufferPlane planes[QOR_MAX_BUFFER_PLANES]; /* general form */
  };
} BufferDescriptor;

QOR_STATIC_ASSERT(sizeof(BufferPlane) == 24, "BufferPlane layout");
QOR_STATIC_ASSERT(offsetof(BufferPlane, plane) == 0, "BufferPlane layout");
QOR_STATIC_ASSERT(offsetof(BufferPlane, rowStep) == 8, "BufferPlane layout");
QOR_STATIC_ASSERT(offsetof(BufferPlane, columnStep) == 12, "BufferPlane layout");
QOR_STATIC_ASSERT(offsetof(BufferPlane, invert) == 16, "BufferPlane layout");
QOR_STATIC_ASSERT(offsetof(BufferPlane, reserved) == 20, "BufferPlane layout");
QOR_STATIC_ASSERT(offsetof(BufferDescriptor, packing) == 0, "BufferDescriptor layout");
QOR_STATIC_ASSERT(offsetof(BufferDescriptor, space) == 4, "BufferDescriptor layout");
QOR_STATIC_ASSERT(offsetof(BufferDescriptor, channels) == 8, "BufferDescriptor layout");
QOR_STATIC_ASSERT(offsetof(BufferDescriptor, bytesPerSample) == 12, "BufferDescriptor layout");
QOR_STATIC_ASSERT(offsetof(BufferDescriptor, flags) == 16, "BufferDescriptor layout");
QOR_STATIC_ASSERT(offsetof(BufferDescriptor, originRow) == 20, "BufferDescriptor layout");
QOR_STATIC_ASSERT(offsetof(BufferDescriptor, originColumn) == 24, "BufferDescriptor layout");
QOR_STATIC_ASSERT(offsetof(BufferDescriptor, reserved) == 28, "BufferDescriptor layout");
QOR_STATIC_ASSERT(offsetof(BufferDescriptor, data) == 32, "BufferDescriptor layout");
QOR_STATIC_ASSERT(offsetof(BufferDescriptor, planes) == 32, "BufferDescriptor layout");
QOR_STATIC_ASSERT(sizeof(BufferDescriptor) == 32 + 24 * QOR_MAX_BUFFER_PLANES, "BufferDescriptor layout");

#endif
