/* Buffer descriptors that hosts write for general (planar or strided) pixel buffers. */
#ifndef QOR_BUFFERS_H
#define QOR_BUFFERS_H

#include <stddef.h>
#include <stdint.h>

#include "qor/packing.h"

/* Most planes a descriptor can carry: one per channel of the widest colour space ('FCLR'). */
#define QOR_MAX_BUFFER_PLANES 15

/* Bits of BufferDescriptor.flags: encodings of the host's samples in a general buffer. */
enum BufferDescriptorFlags {
  FullRange16 = 0x01,    /* 16-bit samples 0..65535 for 0.0..1.0 */
  SignedAB = 0x02,       /* Lab a and b two's complement with 0 for 0 */
  LabV2Encoding = 0x04,  /* 16-bit Lab in the ICC version 2 encoding */
  ByteSwapped = 0x08,    /* 16-bit samples and words stored high byte first */
  PackedReversed = 0x10, /* first channel in the lowest bits of a packed word */
  Packed555 = 0x20,      /* RGB in one 16-bit word, 5-5-5 */
  Packed565 = 0x40,      /* RGB in one 16-bit word, 5-6-5 */
  Packed10Bit = 0x80,    /* three 10-bit fields in one 32-bit word */
  LabScaled16 = 0x100    /* 16-bit Lab, L full range, a and b scaled by 257/128 */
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

#ifdef __cplusplus
static_assert(sizeof(BufferPlane) == 24, "BufferPlane layout");
static_assert(offsetof(BufferPlane, plane) == 0, "BufferPlane layout");
static_assert(offsetof(BufferPlane, rowStep) == 8, "BufferPlane layout");
static_assert(offsetof(BufferPlane, columnStep) == 12, "BufferPlane layout");
static_assert(offsetof(BufferPlane, invert) == 16, "BufferPlane layout");
static_assert(offsetof(BufferPlane, reserved) == 20, "BufferPlane layout");
static_assert(offsetof(BufferDescriptor, packing) == 0, "BufferDescriptor layout");
static_assert(offsetof(BufferDescriptor, space) == 4, "BufferDescriptor layout");
static_assert(offsetof(BufferDescriptor, channels) == 8, "BufferDescriptor layout");
static_assert(offsetof(BufferDescriptor, bytesPerSample) == 12, "BufferDescriptor layout");
static_assert(offsetof(BufferDescriptor, flags) == 16, "BufferDescriptor layout");
static_assert(offsetof(BufferDescriptor, originRow) == 20, "BufferDescriptor layout");
static_assert(offsetof(BufferDescriptor, originColumn) == 24, "BufferDescriptor layout");
static_assert(offsetof(BufferDescriptor, reserved) == 28, "BufferDescriptor layout");
static_assert(offsetof(BufferDescriptor, data) == 32, "BufferDescriptor layout");
static_assert(offsetof(BufferDescriptor, planes) == 32, "BufferDescriptor layout");
static_assert(sizeof(BufferDescriptor) == 32 + 24 * QOR_MAX_BUFFER_PLANES, "BufferDescriptor layout");
#else
_Static_assert(sizeof(BufferPlane) == 24, "BufferPlane layout");
_Static_assert(offsetof(BufferDescriptor, data) == 32, "BufferDescriptor layout");
#endif

#endif
