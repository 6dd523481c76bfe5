/*
 * Answers what a packing code means in bytes and in canonical form, and applies that to buffer
 * descriptors. Codes are read as four characters: fixed ones through switches, the n-colour and
 * record families through shared parsers. A descriptor with a nonzero packing is addressed through
 * data; otherwise its space, channel count and sample size pick a code, and its planes carry the
 * addresses. Unsupported combinations and misaligned planes throw, while an unknown code is
 * reported as -1 or returned unchanged.
 */
#include "kernels/packing_codes.h"

#include <algorithm>

#include "icc/color_spaces.h"
#include "runtime/qor_exception.h"

namespace {

// The array reference accepts only four-character literals, so a code of the wrong length fails to
// compile.
constexpr uint32_t C(const char (&s)[5]) { return FourCC(s); }


constexpr uint32_t Byte(uint32_t code, int i) { return (code >> (24 - 8 * i)) & 0xFF; }

// n channels of 'nclr' (lower) or 'nCLR' (upper) for n = 5..15; 0 otherwise.
uint32_t ManyColorChannels(uint32_t code, bool upper) {
  const uint32_t n = CountedChannels(code, upper ? kNColorTail : kNColorTail8);
  return n >= 5 ? n : 0;
}

// Record number of 'CS01'..'CS09', 'CS0A'..'CS0F', 'CS10'..'CS13'; 0 otherwise.
uint32_t RecordNumber(uint32_t code) {
  // Compares the first two characters; the last two give the number, so 'CS0B' is 11, 'CS12' is 18
  // and 'CS00' is 0, no record.
  if ((code >> 16) != (C("CS  ") >> 16)) return 0;
  const uint32_t hi = Byte(code, 2);
  const uint32_t lo = Byte(code, 3);
  if (hi == '0') {
    if (lo >= '1' && lo <= '9') return lo - '0';
    if (lo >= 'A' && lo <= 'F') return lo - 'A' + 10;
    return 0;
  }
  if (hi == '1' && lo >= '0' && lo <= '3') return 16 + (lo - '0');
  return 0;
}

}  // namespace

int32_t BytesPerPixel(uint32_t code) {
  switch (code) {
    case QORPacking_null: return 0;
    case QORPacking_g8k0:
    case QORPacking_g8w0: return 1;
    case QORPacking_G15K:
    case QORPacking_2clr: return 2;
    case QORPacking_gfk0: return 4;
    case QORPacking_rgb:
    case QORPacking_lab:
    case QORPacking_abc:
    case QORPacking_3clr: return 3;
    case QORPacking_prgb:
    case QORPacking_plab:
    case QORPacking_pabc:
    case QORPacking_cmyk:
    case QORPacking_cmyw:
    case QORPacking_abcd:
    case QORPacking_4clr:
    case QORPacking_2CLR: return 4;
    case QORPacking_3CLR: return 6;
    case QORPacking_PRGB:
    case QORPacking_PLAB:
    case QORPacking_pABC:
    case QORPacking_PXYZ:
    case QORPacking_XRGB:
    case QORPacking_CMYK:
    case QORPacking_ABCD:
    case QORPacking_4CLR: return 8;
    case QORPacking_fRGB:
    case QORPacking_fXYZ: return 16;
    default: break;
  }
  // The families are tried after the fixed codes: one byte per channel for 'nclr', two for 'nCLR',
  // so 'ACLR' takes 20.
  if (uint32_t n = ManyColorChannels(code, false)) return static_cast<int32_t>(n);
  if (uint32_t n = ManyColorChannels(code, true)) return static_cast<int32_t>(2 * n);
  if (RecordNumber(code) != 0) return 16;
  return -1;
}

uint32_t NormalizePackingCode(uint32_t code) {
  switch (code) {
    case QORPacking_CS01: return QORPacking_G15K;
    case QORPacking_CS02:
    case QORPacking_XRGB: return QORPacking_PRGB;
    case QORPacking_CS03: return QORPacking_CMYK;
    case QORPacking_CS04:
    case QORPacking_CS05: return QORPacking_PLAB;
    case QORPacking_CS06: return QORPacking_PXYZ;
    case QORPacking_CS07: return QORPacking_pABC;
    case QORPacking_CS08: return QORPacking_ABCD;
    case QORPacking_cmyw: return QORPacking_cmyk;
    case QORPacking_g8w0: return QORPacking_g8k0;
    case QORPacking_rgb: return QORPacking_prgb;
    case QORPacking_lab: return QORPacking_plab;
    case QORPacking_abc:
    case QORPacking_3clr: return QORPacking_pabc;
    default: break;
  }
  // 'CS09'..'CS13' are the records of 5..15 channels.
  const uint32_t record = RecordNumber(code);
  if (record >= 9) {
    // Record 9 holds 5 channels, record 19 holds 15. 'CS10' is record 16, so n = 12 and the result
    // is 'Cclr': the 8-bit family, since these records keep one byte per channel.
    const uint32_t n = record - 4;
    const uint32_t digit = n < 10 ? '0' + n : 'A' + (n - 10);
    return (digit << 24) | (C("0clr") & 0x00FFFFFF);
  }
  return code;
}

uint32_t DescriptorPackingCode(const BufferDescriptor& d) {
  if (d.packing != 0) return d.packing;
  if (d.space == 0 && d.channels == 0) return QORPacking_null;
  const uint32_t channels = ColorSpaceChannelCount(d.space);
  // The count is given twice, by the space and by channels; a mismatch throws before a code is
  // picked.
  if (channels == 0 || channels != d.channels) ThrowQORError(QOR_ERR_UPAC);
  const uint32_t size = d.bytesPerSample;
  if (size != 1 && size != 2 && size != 4) ThrowQORError(QOR_ERR_UPAC);
  // A 0 marks a sample size without a packing, so 4-byte 'CMYK' samples throw.
  auto pick = [&](uint32_t one, uint32_t two, uint32_t four) {
    const uint32_t code = size == 1 ? one : size == 2 ? two : four;
    if (code == 0) ThrowQORError(QOR_ERR_UPAC);
    return code;
  };
  switch (d.space) {
    case C("GRAY"): return pick(QORPacking_g8k0, QORPacking_G15K, QORPacking_gfk0);
    case C("RGB "): return pick(QORPacking_prgb, QORPacking_PRGB, QORPacking_fRGB);
    // 4-byte Lab samples map to the 16-bit 'PLAB' as well.
    case C("Lab "): return pick(QORPacking_plab, QORPacking_PLAB, QORPacking_PLAB);
    case C("XYZ "):
      // Byte samples also map to the 16-bit 'PXYZ'; 4-byte ones do so only with the packed 10-bit
      // flag.
      return pick(QORPacking_PXYZ, QORPacking_PXYZ,
                  (d.flags & QOR_BUFFER_PACKED_10_BIT) != 0 ? QORPacking_PXYZ : QORPacking_fXYZ);
    case C("YCbr"):
    case C("3CLR"): return pick(QORPacking_pabc, QORPacking_pABC, 0);
    case C("CMYK"): return pick(QORPacking_cmyk, QORPacking_CMYK, 0);
    case C("4CLR"): return pick(QORPacking_abcd, QORPacking_ABCD, 0);
    case C("2CLR"): return pick(QORPacking_2clr, QORPacking_2CLR, 0);
    default: {
      // '5CLR'..'FCLR': the same digit with 'clr' or 'CLR'.
      const uint32_t digit = Byte(d.space, 0) << 24;
      return pick(digit | (C("0clr") & 0x00FFFFFF), digit | (C("0CLR") & 0x00FFFFFF), 0);
    }
  }
}

void CheckDescriptorAlignment(const BufferDescriptor& d) {
  if (d.packing != 0) return;
  const uint32_t size = d.bytesPerSample;
  // The mask is the alignment minus 1: a plane of 4-byte samples at an address ending in
  // hexadecimal 2 gives 2 & 3 = 2 and throws. Size 4 must be tested before size >= 3, which asks
  // for 8-byte alignment.
  uintptr_t mask;
  if (size == 2) {
    mask = 1;
  } else if (size == 4) {
    mask = 3;
  } else if (size >= 3) {
    mask = 7;
  } else {
    return;
  }
  // No valid layout has more planes than the widest space; the descriptor holds no more.
  const uint32_t planes = std::min<uint32_t>(d.channels, QOR_MAX_BUFFER_PLANES);
  for (uint32_t i = 0; i < planes; ++i) {
    if ((reinterpret_cast<uintptr_t>(d.planes[i].plane) & mask) != 0) ThrowQORError(QOR_ERR_ALIG);
  }
}

void OffsetBufferDescriptor(BufferDescriptor& out, const BufferDescriptor& d, uint32_t row,
                            uint32_t column, uint32_t width) {
  const uint32_t packing = d.packing;
  out.packing = packing;
  out.originRow = d.originRow + row;
  out.originColumn = d.originColumn + column;
  if (packing != 0) {
    // An unknown code's -1 becomes 0, which leaves data in place instead of moving it backwards.
    const int64_t size = std::max<int32_t>(BytesPerPixel(packing), 0);
    // Row 2, column 5 of a buffer 100 wide is pixel 205, which is 1640 bytes in for 'PRGB'.
    const uint64_t pixels = static_cast<uint64_t>(row) * width + column;
    out.data = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(d.data) +
                                       static_cast<uintptr_t>(pixels * static_cast<uint64_t>(size)));
    return;
  }
  out.space = d.space;
  out.channels = d.channels;
  out.bytesPerSample = d.bytesPerSample;
  out.flags = d.flags;
  const uint32_t planes = std::min<uint32_t>(d.channels, QOR_MAX_BUFFER_PLANES);
  for (uint32_t i = 0; i < planes; ++i) {
    const BufferPlane& p = d.planes[i];
    // The products are formed in 64 bits before they are added: row 3 with step 400 and column 2
    // with step 4 give 1208.
    const int64_t offset = static_cast<int64_t>(row) * p.rowStep + static_cast<int64_t>(column) * p.columnStep;
    BufferPlane q = p;
    // Unsigned address arithmetic wraps, so a negative offset moves the pointer back.
    q.plane = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(p.plane) + static_cast<uintptr_t>(offset));
    out.planes[i] = q;
  }
}
