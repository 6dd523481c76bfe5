// 8-bit unpack kernels: one table look-up per sample. The tables already hold the
// channel's input curve, so nothing here computes in float.

#include <cstdint>
#include <cstring>

#include "kernels/color_counts.h"
#include "kernels/unpack_common.h"
#include "kernels/unpack_kernels.h"

using unpack_detail::UnpackCompacted3;
using unpack_detail::UnpackPixels;

namespace {

// Every source byte serves as an index into its channel's float table, and the table entry is
// stored unchanged as the sample. UnpackBytes covers the layouts without a pad byte, UnpackGray8
// has a faster path for stride 4, and UnpackPRGB8 skips its pad byte and can merge equal
// neighbours. A byte can hold 0 to 255, so each table needs 256 entries, and the descriptor needs
// a table for each channel read.
template <uint32_t N>
void UnpackBytes(const void* source, UnpackContext* context, uint32_t count, uint32_t stride,
                 const UnpackDescriptor* descriptor) {
  const uint8_t* s = static_cast<const uint8_t*>(source);
  const float* const* t = descriptor->tables;
  UnpackPixels<N>(context->samples->data, count, stride,
                  [&](uint32_t p, uint32_t c) { return t[c][s[static_cast<size_t>(p) * N + c]]; });
}

}  // namespace

// Gray: once the source is 4-byte aligned, bytes are read four at a time.
void UnpackGray8(const void* source, UnpackContext* context, uint32_t count, uint32_t stride,
                    const UnpackDescriptor* descriptor, uint8_t) {
  // The fast path below advances four floats per pixel, so other strides take the general loop.
  if (stride != 4) {
    UnpackBytes<1>(source, context, count, stride, descriptor);
    return;
  }
  const uint8_t* s = static_cast<const uint8_t*>(source);
  const float* t = descriptor->tables[0];
  float* out = context->samples->data;
  // Moves out on by one pixel per call, so calls must follow source order.
  auto put = [&](uint32_t b) {
    out[0] = t[b];
    out[1] = out[2] = out[3] = 0.0f;
    out += 4;
  };
  uint32_t left = count;
  // Testing left first lets a short source end before alignment is reached. With 10 pixels
  // starting one byte past a boundary, 3 go here, 4 as one word and 3 in the last loop.
  for (; left != 0 && (reinterpret_cast<uintptr_t>(s) & 3) != 0; --left) put(*s++);
  for (; left >= 4; left -= 4, s += 4) {
    uint32_t w;
    std::memcpy(&w, s, 4);  // little-endian: the first byte is the lowest
    // A word of 0x40302010 yields the indices 0x10, 0x20, 0x30 and 0x40, in source order.
    put(w & 0xFF);
    put((w >> 8) & 0xFF);
    put((w >> 16) & 0xFF);
    put(w >> 24);
  }
  for (; left != 0; --left) put(*s++);
}

void Unpack2Color8(const void* source, UnpackContext* context, uint32_t count, uint32_t stride,
                    const UnpackDescriptor* descriptor, uint8_t) {
  UnpackBytes<2>(source, context, count, stride, descriptor);
}

// Pad byte first, then three channels; compacts runs of equal table outputs.
void UnpackPRGB8(const void* source, UnpackContext* context, uint32_t count, uint32_t stride,
                    const UnpackDescriptor* descriptor, uint8_t compact) {
  const uint8_t* s = static_cast<const uint8_t*>(source);
  const float* t0 = descriptor->tables[0];
  const float* t1 = descriptor->tables[1];
  const float* t2 = descriptor->tables[2];
  float* out = context->samples->data;
  if (compact && count >= 2 && stride == 4) {
    // Comparing table outputs also merges different bytes that map to the same floats. A run holds
    // at most 256 pixels, so 300 equal pixels become two runs with counters 255 and 43.
    context->runCount = UnpackCompacted3(out, context->runCounts, count, [&](uint32_t p, float* v) {
      const uint8_t* px = s + static_cast<size_t>(p) * 4;
      v[0] = t0[px[1]];
      v[1] = t1[px[2]];
      v[2] = t2[px[3]];
    });
    return;
  }
  // UnpackBytes does not fit here: pixels are 4 bytes apart with 3 channels, and channel 0 is at
  // byte 1.
  UnpackPixels<3>(out, count, stride, [&](uint32_t p, uint32_t c) {
    return descriptor->tables[c][s[static_cast<size_t>(p) * 4 + 1 + c]];
  });
  // Set on this path too, so runCount always describes the current chunk.
  context->runCount = compact ? count : 0;
}

void Unpack4Color8(const void* source, UnpackContext* context, uint32_t count, uint32_t stride,
                    const UnpackDescriptor* descriptor, uint8_t) {
  UnpackBytes<4>(source, context, count, stride, descriptor);
}

#define QOR_UNPACK_NCLR(n)                                                                       \
  void Unpack##n##Color8(const void* source, UnpackContext* context, uint32_t count,           \
                          uint32_t stride, const UnpackDescriptor* descriptor, uint8_t) {       \
    UnpackBytes<n>(source, context, count, stride, descriptor);                                  \
  }
// These counts have no pad byte, so pixels lie n bytes apart and stride must be at least n.
QOR_FOR_EACH_COLOR_COUNT(QOR_UNPACK_NCLR)
#undef QOR_UNPACK_NCLR
