/*
 * Moves pixels between a host's separately described sample planes and one packed pixel array, in
 * either direction, converting encoding, byte order, inversion and bit fields on the way. A
 * packing code is first turned into a layout, the descriptor is checked against it, and only then
 * are plane addresses loaded and a loop for the form chosen. Gather and scatter loops share the
 * same walkers, so both directions go row by row, with the packed side contiguous and free of row
 * padding. Nothing is kept between calls.
 */
#include "kernels/gather_scatter.h"

#include <cstring>
#include <type_traits>

#include "icc/color_spaces.h"

namespace {

// How one packing lays out its samples and which descriptor layouts it takes.
enum class Form {
  Bytes,        // n planes of bytes, copied, optional inversion
  Lab8,         // 'plab'
  Words,        // n planes of 15-bit+1 or full-range words
  RGBWords,     // 'PRGB', 'pABC': planar words or one packed 5-5-5 / 5-6-5 word
  Lab16,        // 'PLAB'
  XYZ,          // 'PXYZ'
  Floats,       // 'gfk0', 'fRGB'
  FloatXYZ,     // 'fXYZ'
};

// Describes the packed side only; the host side comes from the descriptor. For 'prgb' it is
// {Bytes, 3, 4, 1}: three channels in four samples per pixel, so channel 2 of pixel 5 sits at
// sample 5 * 4 + 1 + 2 = 23.
struct Layout {
  Form form;
  uint32_t channels;
  uint32_t pixelSamples;  // samples per packed pixel
  uint32_t first;         // position of channel 0 (1 behind a pad)
};

// Fills out for a packing that can be moved. For other codes it returns false and leaves out
// untouched.
bool LayoutOf(uint32_t packing, Layout& out) {
  switch (packing) {
    case QORPacking_g8k0: out = {Form::Bytes, 1, 1, 0}; return true;
    case QORPacking_gfk0: out = {Form::Floats, 1, 1, 0}; return true;
    case QORPacking_G15K: out = {Form::Words, 1, 1, 0}; return true;
    case QORPacking_prgb:
    case QORPacking_pabc: out = {Form::Bytes, 3, 4, 1}; return true;
    case QORPacking_plab: out = {Form::Lab8, 3, 4, 1}; return true;
    case QORPacking_cmyk:
    case QORPacking_abcd: out = {Form::Bytes, 4, 4, 0}; return true;
    case QORPacking_2clr: out = {Form::Bytes, 2, 2, 0}; return true;
    case QORPacking_PRGB:
    case QORPacking_pABC: out = {Form::RGBWords, 3, 4, 1}; return true;
    case QORPacking_PLAB: out = {Form::Lab16, 3, 4, 1}; return true;
    case QORPacking_PXYZ: out = {Form::XYZ, 3, 4, 1}; return true;
    case QORPacking_ABCD:
    case QORPacking_CMYK: out = {Form::Words, 4, 4, 0}; return true;
    case QORPacking_2CLR: out = {Form::Words, 2, 2, 0}; return true;
    case QORPacking_fRGB: out = {Form::Floats, 3, 4, 1}; return true;
    case QORPacking_fXYZ: out = {Form::FloatXYZ, 3, 4, 1}; return true;
    default: break;
  }
  // '5clr'..'Fclr' and '5CLR'..'FCLR'.
  if (const uint32_t n = CountedChannels(packing, kNColorTail8); n >= 5) {
    out = {Form::Bytes, n, n, 0};
    return true;
  }
  if (const uint32_t n = CountedChannels(packing, kNColorTail); n >= 5) {
    out = {Form::Words, n, n, 0};
    return true;
  }
  return false;
}

// Accepts refuses a descriptor with a bit outside this set, so a new flag has to be added here as
// well as to the mask of each form that takes it.
constexpr uint32_t kAllFlags = QOR_BUFFER_FULL_RANGE_16 | QOR_BUFFER_SIGNED_AB | QOR_BUFFER_LAB_V2_ENCODING |
                               QOR_BUFFER_BYTE_SWAPPED | QOR_BUFFER_PACKED_REVERSED | QOR_BUFFER_PACKED_555 |
                               QOR_BUFFER_PACKED_565 | QOR_BUFFER_PACKED_10_BIT | QOR_BUFFER_LAB_SCALED_16;

// True when at least one bit of the mask is set, so a mask of several flags asks for either of
// them, not for all.
bool Has(uint32_t flags, uint32_t bit) { return (flags & bit) != 0; }

bool AnyInverted(const BufferDescriptor& d, uint32_t planes) {
  for (uint32_t i = 0; i < planes; ++i) {
    if (d.planes[i].invert != 0) return true;
  }
  return false;
}

bool PackedWord(uint32_t flags) {
  return Has(flags, QOR_BUFFER_PACKED_555 | QOR_BUFFER_PACKED_565 | QOR_BUFFER_PACKED_10_BIT);
}

// Every check is made before the first sample moves.
bool Accepts(const BufferDescriptor& d, const Layout& l, uint32_t rows, uint32_t columns) {
  const uint32_t f = d.flags;
  const uint32_t size = d.bytesPerSample;
  // The descriptor's own packing field must be 0, and its channel count must equal the layout's,
  // because the later loops index planes by l.channels.
  if (d.packing != 0 || d.channels != l.channels || (f & ~kAllFlags) != 0) return false;
  // Cleared by the forms that do not take inverted planes, so that a set invert flag is refused
  // below.
  bool inversion = true;
  switch (l.form) {
    case Form::Bytes:
      if (f != 0 || size != 1) return false;
      break;
    case Form::Floats:
      if (f != 0 || size != 4) return false;
      break;
    case Form::FloatXYZ:
      if (f != 0 || size != 4) return false;
      inversion = false;
      break;
    case Form::Lab8:
      if ((f & ~QOR_BUFFER_SIGNED_AB) != 0 || size != 1) return false;
      inversion = false;
      break;
    case Form::Words:
      if ((f & ~(QOR_BUFFER_FULL_RANGE_16 | QOR_BUFFER_BYTE_SWAPPED)) != 0 || size != 2) return false;
      break;
    case Form::RGBWords: {
      if ((f & ~(QOR_BUFFER_FULL_RANGE_16 | QOR_BUFFER_BYTE_SWAPPED | QOR_BUFFER_PACKED_REVERSED |
                 QOR_BUFFER_PACKED_555 | QOR_BUFFER_PACKED_565)) != 0 ||
          size != 2)
        return false;
      // Reversal concerns the order of fields inside one word, so it needs 5-5-5 or 5-6-5.
      if (Has(f, QOR_BUFFER_PACKED_REVERSED) && !Has(f, QOR_BUFFER_PACKED_555 | QOR_BUFFER_PACKED_565)) return false;
      // Full range describes whole 16-bit samples and cannot go with bit fields. Byte swapping
      // can, since it applies to the word as a unit.
      if (Has(f, QOR_BUFFER_FULL_RANGE_16) &&
          Has(f, QOR_BUFFER_PACKED_REVERSED | QOR_BUFFER_PACKED_555 | QOR_BUFFER_PACKED_565))
        return false;
      if (Has(f, QOR_BUFFER_PACKED_555) && Has(f, QOR_BUFFER_PACKED_565)) return false;
      if (Has(f, QOR_BUFFER_PACKED_555 | QOR_BUFFER_PACKED_565)) inversion = false;
      break;
    }
    case Form::Lab16: {
      if ((f &
           ~(QOR_BUFFER_FULL_RANGE_16 | QOR_BUFFER_SIGNED_AB | QOR_BUFFER_LAB_V2_ENCODING | QOR_BUFFER_BYTE_SWAPPED |
             QOR_BUFFER_PACKED_REVERSED | QOR_BUFFER_PACKED_10_BIT | QOR_BUFFER_LAB_SCALED_16)) != 0)
        return false;
      // The V2, scaled and ten-bit flags each select an encoding of their own, so combinations
      // that would name two at once are refused. Signed a and b may still go with either
      // full-range or plain words.
      if (Has(f, QOR_BUFFER_LAB_V2_ENCODING) && Has(f, QOR_BUFFER_FULL_RANGE_16 | QOR_BUFFER_SIGNED_AB)) return false;
      if (Has(f, QOR_BUFFER_LAB_SCALED_16) &&
          Has(f, QOR_BUFFER_FULL_RANGE_16 | QOR_BUFFER_SIGNED_AB | QOR_BUFFER_LAB_V2_ENCODING))
        return false;
      if (Has(f, QOR_BUFFER_PACKED_REVERSED) && !Has(f, QOR_BUFFER_PACKED_10_BIT)) return false;
      if (Has(f, QOR_BUFFER_PACKED_10_BIT) &&
          Has(f, QOR_BUFFER_FULL_RANGE_16 | QOR_BUFFER_SIGNED_AB | QOR_BUFFER_LAB_V2_ENCODING |
                     QOR_BUFFER_BYTE_SWAPPED | QOR_BUFFER_LAB_SCALED_16))
        return false;
      if (size != (Has(f, QOR_BUFFER_PACKED_10_BIT) ? 4u : 2u)) return false;
      inversion = false;
      break;
    }
    case Form::XYZ: {
      if ((f & ~(QOR_BUFFER_BYTE_SWAPPED | QOR_BUFFER_PACKED_REVERSED | QOR_BUFFER_PACKED_10_BIT)) != 0) return false;
      if (Has(f, QOR_BUFFER_PACKED_REVERSED) && !Has(f, QOR_BUFFER_PACKED_10_BIT)) return false;
      if (Has(f, QOR_BUFFER_BYTE_SWAPPED) && size != 2) return false;
      // Four-byte samples and the ten-bit flag imply each other, which leaves one-byte and
      // two-byte samples for separate planes.
      if (Has(f, QOR_BUFFER_PACKED_10_BIT) != (size == 4)) return false;
      if (size != 1 && size != 2 && size != 4) return false;
      inversion = false;
      break;
    }
  }
  // The planes of all channels are looked at, even for a packed word that uses plane 0 alone, so
  // the unused entries must have invert clear too.
  if (!inversion && AnyInverted(d, l.channels)) return false;
  // Planes that will be read or written must exist.
  if (rows != 0 && columns != 0) {
    const uint32_t used = PackedWord(f) ? 1 : l.channels;
    for (uint32_t i = 0; i < used; ++i) {
      if (d.planes[i].plane == nullptr) return false;
    }
  }
  return true;
}

uint16_t Swap16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }

// Sample conversions between the host's values and the packed code's samples.
uint32_t Plain15(uint32_t v) { return (v & 0x8000) != 0 ? 32768 : v; }
// Rounds to nearest. The largest input gives 65535 * 32768 + 32767 = 2147483647, which still fits
// in 32 bits, and the quotient is exactly 32768.
uint32_t ReadFull16(uint32_t v) { return (v * 32768u + 32767u) / 65535u; }
// The reverse scale: 32768 gives 65535, and 16384 gives (16384 * 65535 + 16384) >> 15 = 32768.
uint32_t WriteFull16(uint32_t c) { return (c * 65535u + 16384u) >> 15; }

// A plain 15-bit+1 Lab a or b: values that wrapped below zero read as 0.
uint32_t PlainAB(uint32_t v) {
  // The words from 32768 up are split in two halves. 40000 counts as an overshoot and becomes
  // 32768, while 65535, one step below zero in 16-bit wraparound, becomes 0.
  if (v < 32768) return v;
  if (v < 49152) return 32768;
  return 0;
}

uint32_t Min(uint32_t a, uint32_t b) { return a < b ? a : b; }

// Plane addresses, with 16-bit and 32-bit steps rounded down to whole samples.
struct Planes {
  // Addresses are kept as integers because the walkers step once more after the last pixel of a
  // row, and forming a pointer far outside its array would be undefined.
  uintptr_t base[QOR_MAX_BUFFER_PLANES];
  int64_t row[QOR_MAX_BUFFER_PLANES];
  int64_t column[QOR_MAX_BUFFER_PLANES];
  bool invert[QOR_MAX_BUFFER_PLANES];
  uint32_t count;
};

Planes LoadPlanes(const BufferDescriptor& d, uint32_t count, uint32_t sampleBytes) {
  Planes p{};
  // Clearing low bits rounds toward minus infinity: for two-byte samples a step of 5 becomes 4 and
  // a step of -5 becomes -6. Base addresses are not rounded.
  const int64_t mask = sampleBytes == 2 ? ~int64_t{1} : sampleBytes == 4 ? ~int64_t{3} : ~int64_t{0};
  p.count = count;
  for (uint32_t i = 0; i < count; ++i) {
    p.base[i] = reinterpret_cast<uintptr_t>(d.planes[i].plane);
    p.row[i] = static_cast<int64_t>(d.planes[i].rowStep) & mask;
    p.column[i] = static_cast<int64_t>(d.planes[i].columnStep) & mask;
    p.invert[i] = d.planes[i].invert != 0;
  }
  return p;
}

template <typename T>
T Load(uintptr_t address) {
  T v;
  // Copying bytes lets a plane start at an address that is not aligned for T.
  std::memcpy(&v, reinterpret_cast<const void*>(address), sizeof v);
  return v;
}

template <typename T>
void Store(uintptr_t address, T v) {
  std::memcpy(reinterpret_cast<void*>(address), &v, sizeof v);
}

// Walks rows and columns in order; visit(plane addresses, packed pixel index) per pixel.
template <typename Visit>
void Walk(const Planes& p, uint32_t rows, uint32_t columns, Visit visit) {
  uintptr_t at[QOR_MAX_BUFFER_PLANES];
  // This index runs on across rows, so with 10 columns row 2 starts at packed pixel 20. It has 64
  // bits because rows * columns can exceed 32.
  uint64_t pixel = 0;
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t i = 0; i < p.count; ++i) {
      // Each row starts from the base again, so the column steps of one row need not add up to the
      // row step. A negative step works through wraparound of the unsigned address.
      at[i] = p.base[i] + static_cast<uintptr_t>(static_cast<int64_t>(r) * p.row[i]);
    }
    for (uint32_t c = 0; c < columns; ++c, ++pixel) {
      visit(at, pixel);
      for (uint32_t i = 0; i < p.count; ++i) at[i] += static_cast<uintptr_t>(p.column[i]);
    }
  }
}

// Interleaved planes: plane i holds sample i of the same pixel (steps alike, i samples after
// plane 0) and none is inverted. Such buffers take the loops below with the channel count
// fixed, visiting rows, columns and samples in the same order as Walk.
template <typename Body>
bool WithInterleaved(const Planes& p, const Layout& l, uint32_t sampleBytes, Body body) {
  // Other channel counts go to the general loop. Plane 0's invert flag is tested here because the
  // loop below starts at plane 1.
  if (p.count != l.channels || (p.count != 3 && p.count != 4) || p.invert[0]) return false;
  for (uint32_t i = 1; i < p.count; ++i) {
    // With two-byte samples and plane 0 at address 1000, planes 1 and 2 must start at 1002 and
    // 1004.
    if (p.invert[i] || p.row[i] != p.row[0] || p.column[i] != p.column[0] ||
        p.base[i] != p.base[0] + uintptr_t{i} * sampleBytes)
      return false;
  }
  // The count is passed as a type, which gives the body's sample loop a constant bound.
  if (p.count == 3) body(std::integral_constant<uint32_t, 3>{});
  else body(std::integral_constant<uint32_t, 4>{});
  // True tells the caller that body has already moved all the pixels; after false it must run its
  // own general loop.
  return true;
}

// visit(address of sample 0, packed pixel index) per pixel.
template <typename Visit>
void WalkInterleaved(const Planes& p, uint32_t rows, uint32_t columns, Visit visit) {
  uint64_t pixel = 0;
  for (uint32_t r = 0; r < rows; ++r) {
    uintptr_t at = p.base[0] + static_cast<uintptr_t>(static_cast<int64_t>(r) * p.row[0]);
    for (uint32_t c = 0; c < columns; ++c, ++pixel, at += static_cast<uintptr_t>(p.column[0])) visit(at, pixel);
  }
}

// Runs body with the two flag bits as compile-time constants, so that tests leave the loop.
template <typename Body>
void WithBits(bool a, bool b, Body body) {
  using T = std::true_type;
  using F = std::false_type;
  // Exactly one of the four calls runs, each a separate instantiation of body. The body reads the
  // bits from the argument types with if constexpr.
  if (a) {
    if (b) body(T{}, T{}); else body(T{}, F{});
  } else {
    if (b) body(F{}, T{}); else body(F{}, F{});
  }
}

// Fields of a packed 16-bit RGB word: shift and width of R, G, B.
struct WordFields {
  uint32_t shift[3];
  uint32_t bits[3];
};

// Normal order puts red in the highest field, reversed order in the lowest. A word with neither
// layout flag would be read as 5-5-5, so callers come here only when one of the two is set.
WordFields RGBWordFields(uint32_t f) {
  const bool reversed = Has(f, QOR_BUFFER_PACKED_REVERSED);
  if (Has(f, QOR_BUFFER_PACKED_565)) {
    return reversed ? WordFields{{0, 5, 11}, {5, 6, 5}} : WordFields{{11, 5, 0}, {5, 6, 5}};
  }
  return reversed ? WordFields{{0, 5, 10}, {5, 5, 5}} : WordFields{{10, 5, 0}, {5, 5, 5}};
}

uint32_t ReadField(uint32_t v, uint32_t bits) {
  // Rounded to nearest, so the largest field gives exactly 32768. A five-bit 16 becomes (16 *
  // 32768 + 15) / 31 = 16913, which WriteField turns back into 16.
  return bits == 6 ? (v * 32768u + 31u) / 63u : (v * 32768u + 15u) / 31u;
}

// Samples above 1.0 saturate so that a field never spills into its neighbour.
uint32_t WriteField(uint32_t c, uint32_t bits) {
  // Without the limit a sample of 34000 would give a five-bit value of 32, one bit too wide.
  const uint32_t s = Min(c, 32768);
  return bits == 6 ? (s * 63u + 16384u) >> 15 : (s * 31u + 16384u) >> 15;
}

// Shifts of the three 10-bit fields of a 32-bit word.
void TenBitShifts(uint32_t f, uint32_t shift[3]) {
  // The fields cover bits 0 to 29. Bits 30 and 31 are ignored when gathering and written as 0 when
  // scattering.
  const bool reversed = Has(f, QOR_BUFFER_PACKED_REVERSED);
  shift[0] = reversed ? 0 : 20;
  shift[1] = 10;
  shift[2] = reversed ? 20 : 0;
}

// ---- Gather --------------------------------------------------------------------------------

void GatherBytes(const Planes& p, const Layout& l, uint8_t* out, uint32_t rows, uint32_t columns,
                 uint32_t flags) {
  // XOR with 0xFF equals 255 minus the value, so 200 becomes 55. A mask of 0 leaves the byte
  // alone, which spares a branch per sample.
  uint8_t invert[QOR_MAX_BUFFER_PLANES];
  for (uint32_t i = 0; i < p.count; ++i) invert[i] = p.invert[i] ? 0xFF : 0;
  const bool lab = l.form == Form::Lab8;
  // Flipping the top bit turns a two's-complement byte into one offset by 128: 0 becomes 128 and
  // -1 (0xFF) becomes 127.
  const uint8_t abFlip = lab && Has(flags, QOR_BUFFER_SIGNED_AB) ? 0x80 : 0;
  Walk(p, rows, columns, [&](const uintptr_t* at, uint64_t pixel) {
    uint8_t* px = out + pixel * l.pixelSamples;
    if (l.first != 0) px[0] = 0;  // the pad byte of 'prgb', 'pabc', 'plab'
    for (uint32_t i = 0; i < l.channels; ++i) {
      uint8_t v = static_cast<uint8_t>(Load<uint8_t>(at[i]) ^ invert[i]);
      // Channel 0 of Lab is L, which has no sign to convert; for the other forms the mask is 0.
      if (i != 0) v ^= abFlip;
      px[l.first + i] = v;
    }
  });
}

void GatherFloats(const Planes& p, const Layout& l, float* out, uint32_t rows, uint32_t columns) {
  // The fast loop needs no inversion step, because WithInterleaved turns away inverted planes.
  if (WithInterleaved(p, l, 4, [&](auto n) {
        WalkInterleaved(p, rows, columns, [&](uintptr_t at, uint64_t pixel) {
          float* px = out + pixel * l.pixelSamples + l.first;
          for (uint32_t i = 0; i < decltype(n)::value; ++i) px[i] = Load<float>(at + i * 4);
        });
      }))
    return;
  Walk(p, rows, columns, [&](const uintptr_t* at, uint64_t pixel) {
    float* px = out + pixel * l.pixelSamples;
    for (uint32_t i = 0; i < l.channels; ++i) {
      const float v = Load<float>(at[i]);
      // Inversion does not clamp, so 1.5 becomes -0.5.
      px[l.first + i] = p.invert[i] ? 1.0f - v : v;
    }
  });
}

void GatherWords(const Planes& p, const Layout& l, uint16_t* out, uint32_t rows, uint32_t columns,
                 uint32_t flags) {
  // The swap has to come before scaling, since it works on the raw host word. Unlike GatherBytes,
  // this loop and the other word and float loops leave the pad sample of a four-sample pixel
  // unwritten.
  WithBits(Has(flags, QOR_BUFFER_BYTE_SWAPPED), Has(flags, QOR_BUFFER_FULL_RANGE_16), [&](auto swap, auto full) {
    if (WithInterleaved(p, l, 2, [&](auto n) {
          WalkInterleaved(p, rows, columns, [&](uintptr_t at, uint64_t pixel) {
            uint16_t* px = out + pixel * l.pixelSamples + l.first;
            for (uint32_t i = 0; i < decltype(n)::value; ++i) {
              uint32_t v = Load<uint16_t>(at + i * 2);
              if constexpr (decltype(swap)::value) v = Swap16(static_cast<uint16_t>(v));
              uint32_t c;
              if constexpr (decltype(full)::value) c = ReadFull16(v); else c = Plain15(v);
              px[i] = static_cast<uint16_t>(c);
            }
          });
        }))
      return;
    Walk(p, rows, columns, [&](const uintptr_t* at, uint64_t pixel) {
      uint16_t* px = out + pixel * l.pixelSamples;
      for (uint32_t i = 0; i < l.channels; ++i) {
        uint32_t v = Load<uint16_t>(at[i]);
        if constexpr (decltype(swap)::value) v = Swap16(static_cast<uint16_t>(v));
        uint32_t c;
        if constexpr (decltype(full)::value) c = ReadFull16(v); else c = Plain15(v);
        // Both conversions end at 32768 at most, so the subtraction cannot go below zero. Because
        // it follows the scaling, an inverted full-range 65535 comes out as 0.
        if (p.invert[i]) c = 32768 - c;
        px[l.first + i] = static_cast<uint16_t>(c);
      }
    });
  });
}

// Splits one host word from plane 0 into three 15-bit+1 samples behind the pad. In 5-6-5 order
// 0xF800 has a red field of 31 and zeros elsewhere, which gives 32768, 0, 0.
void GatherRGBWord(const Planes& p, uint16_t* out, uint32_t rows, uint32_t columns, uint32_t flags) {
  const WordFields w = RGBWordFields(flags);
  const bool swap = Has(flags, QOR_BUFFER_BYTE_SWAPPED);
  Walk(p, rows, columns, [&](const uintptr_t* at, uint64_t pixel) {
    uint16_t* px = out + pixel * 4;
    uint32_t v = Load<uint16_t>(at[0]);
    if (swap) v = Swap16(static_cast<uint16_t>(v));
    for (uint32_t i = 0; i < 3; ++i) {
      const uint32_t field = (v >> w.shift[i]) & ((1u << w.bits[i]) - 1);
      px[1 + i] = static_cast<uint16_t>(ReadField(field, w.bits[i]));
    }
  });
}

// Brings the separate-plane 16-bit Lab encodings to packed samples. A chain of tests is enough to
// pick the encoding, because Accepts has refused the flag combinations in which two branches would
// compete.
void GatherLab16(const Planes& p, uint16_t* out, uint32_t rows, uint32_t columns, uint32_t flags) {
  const bool swap = Has(flags, QOR_BUFFER_BYTE_SWAPPED);
  const bool full = Has(flags, QOR_BUFFER_FULL_RANGE_16);
  const bool signedAB = Has(flags, QOR_BUFFER_SIGNED_AB);
  const bool v2 = Has(flags, QOR_BUFFER_LAB_V2_ENCODING);
  const bool scaled = Has(flags, QOR_BUFFER_LAB_SCALED_16);
  Walk(p, rows, columns, [&](const uintptr_t* at, uint64_t pixel) {
    uint16_t* px = out + pixel * 4;
    uint32_t v[3];
    for (uint32_t i = 0; i < 3; ++i) {
      v[i] = Load<uint16_t>(at[i]);
      if (swap) v[i] = Swap16(static_cast<uint16_t>(v[i]));
    }
    uint32_t L;
    if (full || scaled) {
      L = ReadFull16(v[0]);
    } else if (v2) {
      // White is 0xFF00 in this encoding: 65280 gives (65280 * 128 + 64) / 255 = 32768. Larger
      // words come out above that, 65535 as 32896, and Plain15 saturates them.
      L = Plain15((v[0] * 128u + 64u) / 255u);
    } else {
      L = Plain15(v[0]);
    }
    px[1] = static_cast<uint16_t>(L);
    for (uint32_t i = 1; i < 3; ++i) {
      uint32_t c;
      if (scaled) {
        // Here a and b can use the whole 16-bit range instead of stopping at 32768: 16384 becomes
        // (16384 * 257 + 64) >> 7 = 32896. Inputs above 32640 would pass 65535 and are capped.
        c = Min(65535, (v[i] * 257u + 64u) >> 7);
      } else if (full) {
        // Signed words are shifted by 32768 first, so that signed 0 and unsigned 32768 both become
        // 16384. Halving leaves at most 32767.
        c = (signedAB ? ((v[i] - 32768u) & 0xFFFF) : v[i]) >> 1;
      } else if (v2) {
        c = v[i] >> 1;
      } else {
        // A signed 0 becomes 16384. Signed values from 16384 up land in 32768..49151 and those
        // below -16384 in 49152..65535, just the ranges that PlainAB maps to 32768 and 0.
        c = PlainAB(signedAB ? ((v[i] + 16384u) & 0xFFFF) : v[i]);
      }
      px[1 + i] = static_cast<uint16_t>(c);
    }
  });
}

void GatherTenBit(const Planes& p, uint16_t* out, uint32_t rows, uint32_t columns, uint32_t flags,
                  bool lab) {
  uint32_t shift[3];
  // The shifts depend only on the flags, so they are worked out once for all pixels.
  TenBitShifts(flags, shift);
  Walk(p, rows, columns, [&](const uintptr_t* at, uint64_t pixel) {
    uint16_t* px = out + pixel * 4;
    const uint32_t word = Load<uint32_t>(at[0]);
    for (uint32_t i = 0; i < 3; ++i) {
      const uint32_t v = (word >> shift[i]) & 0x3FF;
      uint32_t c;
      if (!lab) {
        // XYZ fields move to the top of the 16-bit sample, so 1023 becomes 65472.
        c = v * 64;
      } else if (i == 0) {
        // L is rounded to nearest, and 1023 gives exactly 32768.
        c = (v * 32768u + 511u) / 1023u;
      } else {
        // A field of 512 becomes 16384, where the plain signed encoding also puts 0; the largest
        // field gives 32736.
        c = v * 32;
      }
      px[1 + i] = static_cast<uint16_t>(c);
    }
  });
}

void GatherXYZ(const Planes& p, uint16_t* out, uint32_t rows, uint32_t columns, uint32_t flags,
               uint32_t size) {
  // size is 1 or 2 here, because Accepts ties four bytes to the ten-bit word, which goes to
  // GatherTenBit. Two-byte samples keep all 16 bits, without the saturation at 32768 that
  // GatherWords applies.
  const bool swap = Has(flags, QOR_BUFFER_BYTE_SWAPPED);
  Walk(p, rows, columns, [&](const uintptr_t* at, uint64_t pixel) {
    uint16_t* px = out + pixel * 4;
    for (uint32_t i = 0; i < 3; ++i) {
      uint32_t c;
      if (size == 1) {
        // The byte becomes the high half, so 255 gives 65280, and ScatterXYZ recovers it with a
        // shift.
        c = static_cast<uint32_t>(Load<uint8_t>(at[i])) << 8;
      } else {
        c = Load<uint16_t>(at[i]);
        if (swap) c = Swap16(static_cast<uint16_t>(c));
      }
      px[1 + i] = static_cast<uint16_t>(c);
    }
  });
}

// ---- Scatter -------------------------------------------------------------------------------

void ScatterBytes(const Planes& p, const Layout& l, const uint8_t* in, uint32_t rows, uint32_t columns,
                  uint32_t flags) {
  // Both masks are their own inverse, so the XOR steps of GatherBytes serve here too, and gathered
  // bytes scatter back unchanged. The pad byte is not read.
  uint8_t invert[QOR_MAX_BUFFER_PLANES];
  for (uint32_t i = 0; i < p.count; ++i) invert[i] = p.invert[i] ? 0xFF : 0;
  const uint8_t abFlip = l.form == Form::Lab8 && Has(flags, QOR_BUFFER_SIGNED_AB) ? 0x80 : 0;
  Walk(p, rows, columns, [&](const uintptr_t* at, uint64_t pixel) {
    const uint8_t* px = in + pixel * l.pixelSamples;
    for (uint32_t i = 0; i < l.channels; ++i) {
      uint8_t v = static_cast<uint8_t>(px[l.first + i] ^ invert[i]);
      if (i != 0) v ^= abFlip;
      Store<uint8_t>(at[i], v);
    }
  });
}

void ScatterFloats(const Planes& p, const Layout& l, const float* in, uint32_t rows, uint32_t columns) {
  if (WithInterleaved(p, l, 4, [&](auto n) {
        WalkInterleaved(p, rows, columns, [&](uintptr_t at, uint64_t pixel) {
          const float* px = in + pixel * l.pixelSamples + l.first;
          for (uint32_t i = 0; i < decltype(n)::value; ++i) Store<float>(at + i * 4, px[i]);
        });
      }))
    return;
  Walk(p, rows, columns, [&](const uintptr_t* at, uint64_t pixel) {
    const float* px = in + pixel * l.pixelSamples;
    for (uint32_t i = 0; i < l.channels; ++i) {
      const float v = px[l.first + i];
      // Applying 1 - v again undoes the inversion made when gathering, apart from floating-point
      // rounding.
      Store<float>(at[i], p.invert[i] ? 1.0f - v : v);
    }
  });
}

void ScatterWords(const Planes& p, const Layout& l, const uint16_t* in, uint32_t rows, uint32_t columns,
                  uint32_t flags) {
  // The steps run in the reverse order of GatherWords: invert, scale, then swap, since the bytes
  // can be exchanged only once the host value is final.
  WithBits(Has(flags, QOR_BUFFER_BYTE_SWAPPED), Has(flags, QOR_BUFFER_FULL_RANGE_16), [&](auto swap, auto full) {
    if (WithInterleaved(p, l, 2, [&](auto n) {
          WalkInterleaved(p, rows, columns, [&](uintptr_t at, uint64_t pixel) {
            const uint16_t* px = in + pixel * l.pixelSamples + l.first;
            for (uint32_t i = 0; i < decltype(n)::value; ++i) {
              const uint32_t c = px[i];
              uint32_t v;
              // A plain sample is stored as it stands, even above 32768; saturation of plain words
              // happens only when gathering.
              if constexpr (decltype(full)::value) v = WriteFull16(c); else v = c;
              uint16_t w = static_cast<uint16_t>(v);
              if constexpr (decltype(swap)::value) w = Swap16(w);
              Store<uint16_t>(at + i * 2, w);
            }
          });
        }))
      return;
    Walk(p, rows, columns, [&](const uintptr_t* at, uint64_t pixel) {
      const uint16_t* px = in + pixel * l.pixelSamples;
      for (uint32_t i = 0; i < l.channels; ++i) {
        uint32_t c = px[l.first + i];
        if (p.invert[i]) c = (32768u - c) & 0xFFFF;
        uint32_t v;
        if constexpr (decltype(full)::value) v = WriteFull16(c); else v = c;
        uint16_t w = static_cast<uint16_t>(v);
        if constexpr (decltype(swap)::value) w = Swap16(w);
        Store<uint16_t>(at[i], w);
      }
    });
  });
}

// Assembles the whole word before the single store, so the swap applies to the finished word and
// not to a field. Samples 32768, 0, 0 in 5-6-5 order give 31 << 11 = 0xF800. In 5-5-5 no field
// reaches bit 15, which is stored as 0.
void ScatterRGBWord(const Planes& p, const uint16_t* in, uint32_t rows, uint32_t columns, uint32_t flags) {
  const WordFields w = RGBWordFields(flags);
  const bool swap = Has(flags, QOR_BUFFER_BYTE_SWAPPED);
  Walk(p, rows, columns, [&](const uintptr_t* at, uint64_t pixel) {
    const uint16_t* px = in + pixel * 4;
    uint32_t v = 0;
    for (uint32_t i = 0; i < 3; ++i) v |= WriteField(px[1 + i], w.bits[i]) << w.shift[i];
    uint16_t word = static_cast<uint16_t>(v);
    if (swap) word = Swap16(word);
    Store<uint16_t>(at[0], word);
  });
}

// Tests the flags in the same order as GatherLab16, so a given set of flags selects the same
// encoding in both directions.
void ScatterLab16(const Planes& p, const uint16_t* in, uint32_t rows, uint32_t columns, uint32_t flags) {
  const bool swap = Has(flags, QOR_BUFFER_BYTE_SWAPPED);
  const bool full = Has(flags, QOR_BUFFER_FULL_RANGE_16);
  const bool signedAB = Has(flags, QOR_BUFFER_SIGNED_AB);
  const bool v2 = Has(flags, QOR_BUFFER_LAB_V2_ENCODING);
  const bool scaled = Has(flags, QOR_BUFFER_LAB_SCALED_16);
  Walk(p, rows, columns, [&](const uintptr_t* at, uint64_t pixel) {
    const uint16_t* px = in + pixel * 4;
    uint32_t v[3];
    const uint32_t L = px[1];
    if (full || scaled) {
      v[0] = WriteFull16(L);
    } else if (v2) {
      // The factor 65280 makes 32768 come out as 0xFF00. Even a sample of 65535 keeps the sum
      // below 2^32.
      v[0] = (L * 65280u + 16384u) >> 15;
    } else {
      v[0] = L;
    }
    for (uint32_t i = 1; i < 3; ++i) {
      const uint32_t c = px[1 + i];
      if (scaled) {
        // 32896 returns to 32896 * 128 / 257 = 16384, and 65535 gives 32640. The division drops
        // the remainder.
        v[i] = (c * 128u) / 257u;
      } else if (full) {
        // Doubling 32768 gives 65536, which the 16-bit store would cut to 0, hence the cap. The
        // subtraction may wrap, but its low 16 bits are the two's-complement word: 16384 gives 0,
        // and 0 gives 0x8000.
        v[i] = Min(2 * c, 65535) - (signedAB ? 32768u : 0u);
      } else if (v2) {
        v[i] = Min(2 * c, 65535);
      } else {
        // Here too the wrapped result is the signed word: 0 gives 0xC000, which is -16384.
        v[i] = signedAB ? c - 16384u : c;
      }
    }
    for (uint32_t i = 0; i < 3; ++i) {
      uint16_t w = static_cast<uint16_t>(v[i]);
      if (swap) w = Swap16(w);
      Store<uint16_t>(at[i], w);
    }
  });
}

void ScatterTenBit(const Planes& p, const uint16_t* in, uint32_t rows, uint32_t columns, uint32_t flags,
                   bool lab) {
  uint32_t shift[3];
  TenBitShifts(flags, shift);
  Walk(p, rows, columns, [&](const uintptr_t* at, uint64_t pixel) {
    const uint16_t* px = in + pixel * 4;
    uint32_t word = 0;
    for (uint32_t i = 0; i < 3; ++i) {
      const uint32_t c = px[1 + i];
      uint32_t v;
      if (!lab) {
        // Drops the six low bits that GatherTenBit filled with zeros, so ten-bit XYZ fields go
        // round unchanged.
        v = c >> 6;
      } else if (i == 0) {
        // 32768 gives exactly 1023. Without the limit, 40000 would give 1249, which needs eleven
        // bits.
        v = (Min(c, 32768) * 1023u + 16384u) >> 15;
      } else {
        v = Min(c >> 5, 1023);  // a or b of 32768 must not spill into the next field
      }
      word |= (v & 0x3FF) << shift[i];
    }
    Store<uint32_t>(at[0], word);
  });
}

void ScatterXYZ(const Planes& p, const uint16_t* in, uint32_t rows, uint32_t columns, uint32_t flags,
                uint32_t size) {
  const bool swap = Has(flags, QOR_BUFFER_BYTE_SWAPPED);
  Walk(p, rows, columns, [&](const uintptr_t* at, uint64_t pixel) {
    const uint16_t* px = in + pixel * 4;
    for (uint32_t i = 0; i < 3; ++i) {
      const uint16_t c = px[1 + i];
      if (size == 1) {
        // Truncates instead of rounding: 0x12FF is stored as 0x12.
        Store<uint8_t>(at[i], static_cast<uint8_t>(c >> 8));
      } else {
        Store<uint16_t>(at[i], swap ? Swap16(c) : c);
      }
    }
  });
}

// Checks a call and, when it has pixels to move, loads the planes it uses (packed words live
// in plane 0 alone); false when the call is refused.
bool Prepare(const BufferDescriptor* d, uint32_t packing, uint32_t rows, uint32_t columns, Layout& l, Planes& p) {
  // The tests must run in this order: the descriptor is not read until it is known to be non-null,
  // and LayoutOf has to fill l before Accepts uses it.
  if (d == nullptr || !LayoutOf(packing, l) || !Accepts(*d, l, rows, columns)) return false;
  // For an empty area p stays unset although the call succeeds, so callers must return before they
  // use it.
  if (rows != 0 && columns != 0) p = LoadPlanes(*d, PackedWord(d->flags) ? 1 : l.channels, d->bytesPerSample);
  return true;
}

}  // namespace

// A false result means that nothing was written. destination must be aligned for its sample type,
// because the loops access it through uint16_t or float pointers; plane addresses have no such
// requirement.
bool GatherPixels(const BufferDescriptor* descriptor, void* destination, uint32_t packing,
                  uint32_t rows, uint32_t columns) {
  Layout l;
  Planes p;
  if (!Prepare(descriptor, packing, rows, columns, l, p)) return false;
  // An empty area still has its packing and descriptor checked, then succeeds without touching
  // destination.
  if (rows == 0 || columns == 0) return true;
  const uint32_t f = descriptor->flags;
  const uint32_t size = descriptor->bytesPerSample;
  switch (l.form) {
    case Form::Bytes:
    case Form::Lab8: GatherBytes(p, l, static_cast<uint8_t*>(destination), rows, columns, f); break;
    case Form::Floats:
    case Form::FloatXYZ: GatherFloats(p, l, static_cast<float*>(destination), rows, columns); break;
    case Form::Words: GatherWords(p, l, static_cast<uint16_t*>(destination), rows, columns, f); break;
    case Form::RGBWords:
      // The same packing covers three separate planes and one packed word. This choice has to
      // agree with PackedWord, which decided whether Prepare loaded three planes or one.
      if (Has(f, QOR_BUFFER_PACKED_555 | QOR_BUFFER_PACKED_565)) {
        GatherRGBWord(p, static_cast<uint16_t*>(destination), rows, columns, f);
      } else {
        GatherWords(p, l, static_cast<uint16_t*>(destination), rows, columns, f);
      }
      break;
    case Form::Lab16:
      if (Has(f, QOR_BUFFER_PACKED_10_BIT)) {
        // The last argument selects the Lab scales; the XYZ case passes false to the same loop.
        GatherTenBit(p, static_cast<uint16_t*>(destination), rows, columns, f, true);
      } else {
        GatherLab16(p, static_cast<uint16_t*>(destination), rows, columns, f);
      }
      break;
    case Form::XYZ:
      if (Has(f, QOR_BUFFER_PACKED_10_BIT)) {
        GatherTenBit(p, static_cast<uint16_t*>(destination), rows, columns, f, false);
      } else {
        GatherXYZ(p, static_cast<uint16_t*>(destination), rows, columns, f, size);
      }
      break;
  }
  return true;
}

// Mirrors GatherPixels with the same checks and the same choice of loops, so a descriptor accepted
// for one direction is accepted for the other with the same packing and size. source needs the
// alignment of its sample type.
bool ScatterPixels(const void* source, uint32_t packing, const BufferDescriptor* descriptor,
                   uint32_t rows, uint32_t columns) {
  Layout l;
  Planes p;
  if (!Prepare(descriptor, packing, rows, columns, l, p)) return false;
  if (rows == 0 || columns == 0) return true;
  const uint32_t f = descriptor->flags;
  const uint32_t size = descriptor->bytesPerSample;
  switch (l.form) {
    case Form::Bytes:
    case Form::Lab8: ScatterBytes(p, l, static_cast<const uint8_t*>(source), rows, columns, f); break;
    case Form::Floats:
    case Form::FloatXYZ: ScatterFloats(p, l, static_cast<const float*>(source), rows, columns); break;
    case Form::Words: ScatterWords(p, l, static_cast<const uint16_t*>(source), rows, columns, f); break;
    case Form::RGBWords:
      // As in GatherPixels, a packed word has only plane 0 loaded, so it must not reach
      // ScatterWords, which uses a plane for each channel.
      if (Has(f, QOR_BUFFER_PACKED_555 | QOR_BUFFER_PACKED_565)) {
        ScatterRGBWord(p, static_cast<const uint16_t*>(source), rows, columns, f);
      } else {
        ScatterWords(p, l, static_cast<const uint16_t*>(source), rows, columns, f);
      }
      break;
    case Form::Lab16:
      if (Has(f, QOR_BUFFER_PACKED_10_BIT)) {
        ScatterTenBit(p, static_cast<const uint16_t*>(source), rows, columns, f, true);
      } else {
        ScatterLab16(p, static_cast<const uint16_t*>(source), rows, columns, f);
      }
      break;
    case Form::XYZ:
      if (Has(f, QOR_BUFFER_PACKED_10_BIT)) {
        ScatterTenBit(p, static_cast<const uint16_t*>(source), rows, columns, f, false);
      } else {
        ScatterXYZ(p, static_cast<const uint16_t*>(source), rows, columns, f, size);
      }
      break;
  }
  return true;
}
