// Builds transforms from the profiles in the input and applies them as a host does, through the
// procedure table the engine registers with the broker stand-in: 8-bit, 16-bit and float
// samples, packed and planar buffers. Float results must be finite, and once everything is
// released no engine object is left and the broker holds no more blocks than before the start.
// The user's folders are a temporary home (tests/support/test_home.cpp), as in the tests.
//
// Input: six control bytes, then one profile or two (the first as long as its size field).
//   0  bits 0-2 intent (mod 5); bit 6 the intent word's bit 15 with bits 3-5 (mod 5) the
//      destination's intent; bit 7 apply the optimized form
//   1  options 'kptc' 'kprs' 'ppok' 'pall' 'gr2k' 'ovrn' 'fppf' 'rndr' (bits 0-7)
//   2  bits 0-3 options 'dth8' 'RstD' 'optL' 'RLE '; bit 4 two profiles in the input;
//      bit 5 the input profile is the destination; bit 6 planes hold complements; bit 7 a
//      gamut test instead of a colour transform
//   3  the other side's built-in code (mod the table's size; the last index: the input profile)
//   4-5 flags of the planar descriptors (big-endian, 9 bits); bit 7 of byte 4 the wide image

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qor/fourcc.h"
#include "qor/interface2.h"
#include "qor/packing.h"
#include "qor/qor.h"
#include "qor_broker/qor_broker.h"
#include "runtime/qor_globals.h"

namespace {

constexpr size_t kControlBytes = 6;
// Three rows of odd widths: the narrow one fits a staging chunk, the wide one takes several.
constexpr uint32_t kRows = 3, kNarrow = 33, kWide = 389;

constexpr uint32_t kBuiltInCodes[] = {
    QOR_FOURCC('L', 'D', '5', '0'), QOR_FOURCC('s', 'R', 'G', 'B'), QOR_FOURCC('a', 'R', 'G', 'B'),
    QOR_FOURCC('T', 'S', '9', '8'), QOR_FOURCC('c', 'm', 'a', 't'), QOR_FOURCC('G', 'G', '1', '8'),
    QOR_FOURCC('G', 'G', '2', '2'), QOR_FOURCC('D', 'G', '1', '0'), QOR_FOURCC('D', 'G', '3', '0'),
    QOR_FOURCC('p', 'e', 'l', '5'), QOR_FOURCC('p', 'e', 'l', '9'), QOR_FOURCC('s', 'G', 'r', 'a'),
    QOR_FOURCC('r', 'R', 'G', 'B'), QOR_FOURCC('e', 's', 'R', 'G'), QOR_FOURCC('s', 'Y', 'C', '8'),
    QOR_FOURCC('e', 's', 'Y', '8'), QOR_FOURCC('p', 'X', 'Y', 'Z'), QOR_FOURCC('f', 'X', 'Y', 'Z'),
    QOR_FOURCC('r', '6', 'n', 'f'), QOR_FOURCC('r', '7', 'h', 'S'),
};
constexpr uint32_t kBuiltInChoices = sizeof kBuiltInCodes / sizeof kBuiltInCodes[0] + 1;

constexpr uint32_t kOptionCodes[] = {
    QOR_OPT_KPTC, QOR_OPT_KPRS, QOR_OPT_PPOK, QOR_OPT_PALL, QOR_OPT_GR2K, QOR_OPT_OVRN,
    QOR_OPT_FPPF, QOR_OPT_RNDR, QOR_OPT_DTH8, QOR_OPT_RSTD, QOR_OPT_OPTL, QOR_OPT_RLE,
};
constexpr uint32_t kOptionCount = sizeof kOptionCodes / sizeof kOptionCodes[0];

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "transform fuzzer: %s\n", what);
  std::abort();
}

// The procedures a host fetches by name from "QORInterface2".
struct Procs {
  QOR_MakeBufferProfileProc2 MakeBufferProfile;
  QOR_ProfileFromCodeProc2 ProfileFromCode;
  QOR_UnReferenceProfileProc2 UnReferenceProfile;
  QOR_MakeColorTransformProc2 MakeColorTransform;
  QOR_MakeGamutTestProc2 MakeGamutTest;
  QOR_OptimizeTransformProc2 OptimizeTransform;
  QOR_UnReferenceTransformProc2 UnReferenceTransform;
  QOR_TransformColorSpacesProc2 TransformColorSpaces;
  QOR_TransformComponentsProc2 TransformComponents;
  QOR_ApplyTransformProc2 ApplyTransform;
  QOR_ApplyGeneralProc2 ApplyGeneral;

  template <class Fn>
  static Fn Fetch(const char* method) {
    char name[64];
    std::snprintf(name, sizeof name, "QOR_%sProc2", method);
    Fn fn = reinterpret_cast<Fn>(QORBrokerLookup(QOR_INTERFACE2_NAME, method, name));
    if (fn == nullptr) Fail(method);
    return fn;
  }
  Procs() {
#define QOR_FETCH(method) method = Fetch<QOR_##method##Proc2>(#method)
    QOR_FETCH(MakeBufferProfile);
    QOR_FETCH(ProfileFromCode);
    QOR_FETCH(UnReferenceProfile);
    QOR_FETCH(MakeColorTransform);
    QOR_FETCH(MakeGamutTest);
    QOR_FETCH(OptimizeTransform);
    QOR_FETCH(UnReferenceTransform);
    QOR_FETCH(TransformColorSpaces);
    QOR_FETCH(TransformComponents);
    QOR_FETCH(ApplyTransform);
    QOR_FETCH(ApplyGeneral);
#undef QOR_FETCH
  }
};

struct OptionList {
  uint32_t words[1 + 2 * kOptionCount] = {};
  explicit OptionList(uint32_t bits) {
    for (uint32_t i = 0; i < kOptionCount; ++i) {
      if (((bits >> i) & 1) == 0) continue;
      words[1 + 2 * words[0]] = kOptionCodes[i];
      words[2 + 2 * words[0]] = kOptionCodes[i] == QOR_OPT_OPTL ? 100 : 1;
      ++words[0];
    }
  }
  const QOROptionList* get() const { return reinterpret_cast<const QOROptionList*>(words); }
};

enum Depth { k8, k16, kFloat };
constexpr uint32_t kSampleBytes[] = {1, 2, 4};

// The packed code for a space at a depth; 0 where the engine has none.
uint32_t PackedCode(uint32_t space, uint32_t channels, Depth depth) {
  struct Row {
    uint32_t space, codes[3];
  };
  static constexpr Row kBySpace[] = {
      {QOR_FOURCC('G', 'R', 'A', 'Y'), {QORPacking_g8k0, QORPacking_G15K, QORPacking_gfk0}},
      {QOR_FOURCC('R', 'G', 'B', ' '), {QORPacking_prgb, QORPacking_PRGB, QORPacking_fRGB}},
      {QOR_FOURCC('X', 'Y', 'Z', ' '), {QORPacking_pabc, QORPacking_PXYZ, QORPacking_fXYZ}},
      {QOR_FOURCC('L', 'a', 'b', ' '), {QORPacking_plab, QORPacking_PLAB, 0}},
      {QOR_FOURCC('C', 'M', 'Y', 'K'), {QORPacking_cmyk, QORPacking_CMYK, 0}},
  };
  for (const Row& row : kBySpace)
    if (row.space == space) return row.codes[depth];
  if (depth == kFloat) return 0;
  switch (channels) {
    case 2: return depth == k8 ? QORPacking_2clr : QORPacking_2CLR;
    case 3: return depth == k8 ? QORPacking_pabc : QORPacking_pABC;
    case 4: return depth == k8 ? QORPacking_abcd : QORPacking_ABCD;
    default: break;
  }
  if (channels < 5 || channels > 15) return 0;
  const uint32_t digit = channels < 10 ? '0' + channels : 'A' + (channels - 10);
  return QOR_FOURCC(digit, depth == k8 ? 'c' : 'C', depth == k8 ? 'l' : 'L', depth == k8 ? 'r' : 'R');
}

// Pixel bytes of a packed code: the samples of `channels` plus the pad sample where there is one.
uint32_t PackedSamples(uint32_t code, uint32_t channels) {
  switch (code) {
    case QORPacking_prgb: case QORPacking_PRGB: case QORPacking_fRGB: case QORPacking_fXYZ:
    case QORPacking_plab: case QORPacking_PLAB: case QORPacking_pabc: case QORPacking_pABC:
    case QORPacking_PXYZ: return 4;
    default: return channels;
  }
}

// One side of an apply: samples of one depth, packed or one plane per channel.
struct Side {
  Side(Depth d, bool p, uint32_t width) : depth(d), planar(p), columns(width), pixels(kRows * width) {}
  Depth depth;
  bool planar;
  uint32_t columns, pixels;
  uint32_t code = 0;  // packed form
  uint32_t samples = 0;
  std::vector<float> storage;  // float-aligned room for any depth

  bool Make(uint32_t space, uint32_t channels) {
    if (!planar) {
      code = PackedCode(space, channels, depth);
      if (code == 0) return false;
      samples = PackedSamples(code, channels);
    } else {
      samples = channels;
    }
    storage.assign((uint64_t(samples) * pixels * kSampleBytes[depth] + 3) / 4, 0.0f);
    return true;
  }
  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(storage.data()); }

  // Pixel 0 is all zeros, pixel 1 the largest value of the depth (1.0 for floats, 32768 the
  // 16-bit 1.0), pixel 2 all 65535 for 16 bits; the others spread over the whole range of the
  // depth, floats from -0.5 to 4 (over-range values are what hosts hand in with 'ovrn').
  void Fill() {
    const uint64_t count = uint64_t(samples) * pixels;
    for (uint64_t i = 0; i < count; ++i) {
      const uint64_t pixel = planar ? i % pixels : i / samples;
      const uint32_t v = uint32_t((i * 2654435761u) >> 7);
      switch (depth) {
        case k8: Bytes()[i] = uint8_t(pixel == 0 ? 0 : pixel == 1 ? 255 : v); break;
        case k16: {
          const uint16_t w = uint16_t(pixel == 0 ? 0 : pixel == 1 ? 32768 : pixel == 2 ? 65535 : v);
          std::memcpy(Bytes() + 2 * i, &w, 2);
          break;
        }
        case kFloat: storage[i] = pixel == 0 ? 0.0f : pixel == 1 ? 1.0f : float(v % 4501) / 1000.0f - 0.5f; break;
      }
    }
  }

  BufferDescriptor Describe(uint32_t space, uint32_t flags, bool complements) {
    BufferDescriptor d;
    std::memset(&d, 0, sizeof d);
    if (!planar) {
      d.packing = code;
      d.data = Bytes();
      return d;
    }
    const uint32_t size = kSampleBytes[depth];
    d.space = space;
    d.channels = samples;
    d.bytesPerSample = size;
    d.flags = flags;
    for (uint32_t c = 0; c < samples && c < QOR_MAX_BUFFER_PLANES; ++c) {
      d.planes[c].plane = Bytes() + uint64_t(c) * pixels * size;
      d.planes[c].rowStep = int32_t(columns * size);
      d.planes[c].columnStep = int32_t(size);
      d.planes[c].invert = complements && (c & 1) ? 1u : 0u;
    }
    return d;
  }

  void CheckFinite(const Side& source) const {
    if (depth != kFloat) return;
    for (size_t i = 0; i < storage.size(); ++i) {
      if (std::isfinite(storage[i])) continue;
      std::fprintf(stderr, "transform fuzzer: float result %g at sample %zu, from %u-byte %s samples into %s\n",
                   double(storage[i]), i, kSampleBytes[source.depth], source.planar ? "planar" : "packed",
                   planar ? "planes" : "packed pixels");
      std::abort();
    }
  }
};

void ApplyEverywhere(const Procs& procs, QORTransformRef t, const QOROptionList* options, uint32_t flags,
                     bool complements, uint32_t columns) {
  uint32_t sourceSpace = 0, destinationSpace = 0, sourceChannels = 0, destinationChannels = 0;
  if (procs.TransformColorSpaces(t, &sourceSpace, &destinationSpace) != 0) return;
  if (procs.TransformComponents(t, &sourceChannels, &destinationChannels) != 0) return;
  if (sourceChannels > QOR_MAX_BUFFER_PLANES || destinationChannels > QOR_MAX_BUFFER_PLANES) return;
  for (Depth from : {k8, k16, kFloat})
    for (Depth to : {k8, k16, kFloat})
      for (int forms = 0; forms < 4; ++forms) {
        Side source(from, (forms & 1) != 0, columns);
        Side destination(to, (forms & 2) != 0, columns);
        if (!source.Make(sourceSpace, sourceChannels) || !destination.Make(destinationSpace, destinationChannels))
          continue;
        source.Fill();
        uint32_t code;
        if (!source.planar && !destination.planar) {
          code = procs.ApplyTransform(t, source.Bytes(), destination.Bytes(), source.pixels, source.code,
                                      destination.code, options);
        } else {
          const BufferDescriptor s = source.Describe(sourceSpace, flags, complements);
          const BufferDescriptor d = destination.Describe(destinationSpace, flags, complements);
          code = procs.ApplyGeneral(t, &s, &d, kRows, columns, options);
        }
        if (code == 0) destination.CheckFinite(source);
      }
}

uint32_t Big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

void Run(const Procs& procs, const uint8_t* data, size_t size) {
  const uint8_t* controls = data;
  const uint8_t* profile = data + kControlBytes;
  const uint32_t rest = uint32_t(size - kControlBytes);
  const bool twoProfiles = (controls[2] & 0x10) != 0;
  const bool inputIsDestination = (controls[2] & 0x20) != 0;
  const bool complements = (controls[2] & 0x40) != 0;
  const bool gamutTest = (controls[2] & 0x80) != 0;
  const bool optimize = (controls[0] & 0x80) != 0;
  uint32_t intent = (controls[0] & 7) % 5;
  if ((controls[0] & 0x40) != 0) intent |= 0x8000u | (((controls[0] >> 3) & 7) % 5) << 8;
  const OptionList options(controls[1] | uint32_t(controls[2] & 0x0F) << 8);
  const uint32_t flags = (uint32_t(controls[4]) << 8 | controls[5]) & 0x1FF;
  const uint32_t columns = (controls[4] & 0x80) != 0 ? kWide : kNarrow;

  // Released at the end: the profiles made here (the source and destination among them).
  QORProfileRef first = nullptr, second = nullptr;
  QORProfileRef source = nullptr, destination = nullptr;
  if (twoProfiles) {
    uint32_t length = rest >= 4 ? Big32(profile) : 0;
    if (length < 128 || length > rest) length = rest / 2;
    procs.MakeBufferProfile(&first, profile, length);
    procs.MakeBufferProfile(&second, profile + length, rest - length);
    source = first;
    destination = second;
  } else if (procs.MakeBufferProfile(&first, profile, rest) == 0) {
    const uint32_t choice = controls[3] % kBuiltInChoices;
    if (choice + 1 == kBuiltInChoices) {
      source = destination = first;  // the input profile to itself
    } else {
      procs.ProfileFromCode(&second, kBuiltInCodes[choice]);
      source = inputIsDestination ? second : first;
      destination = inputIsDestination ? first : second;
    }
  }

  QORTransformRef transform = nullptr, optimized = nullptr;
  if (source != nullptr && destination != nullptr) {
    if (gamutTest)
      procs.MakeGamutTest(&transform, source, destination, intent & 7, options.get());
    else
      procs.MakeColorTransform(&transform, source, destination, intent, options.get());
  }
  if (transform != nullptr && optimize) procs.OptimizeTransform(&optimized, transform, options.get());
  if (transform != nullptr)
    ApplyEverywhere(procs, optimized != nullptr ? optimized : transform, options.get(), flags, complements, columns);

  for (QORTransformRef t : {optimized, transform})
    if (t != nullptr && procs.UnReferenceTransform(t) != 0) Fail("a transform could not be released");
  for (QORProfileRef p : {first, second})
    if (p != nullptr && procs.UnReferenceProfile(p) != 0) Fail("a profile could not be released");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kControlBytes || size - kControlBytes > 0xFFFFFFF0u) return 0;
  // A fresh engine per input: what it leaves behind is seen by the counts at its end.
  QORTerminate();
  qor_broker::Reset();
  const size_t blocks = qor_broker::LiveBlockCount();
  QOREngineRef ref = nullptr;
  if (QORInitializeEx(&QORBrokerLookup, &ref, nullptr) != 1) Fail("the engine did not start");
  {
    const Procs procs;
    Run(procs, data, size);
  }
  // The database of installed profiles (made when a large profile looks for its installed
  // twin) is the engine's own: without it nothing may be left.
  QORGlobals* engine = reinterpret_cast<QORGlobals*>(ref);
  engine->DeleteDatabase();
  if (engine->FirstPooled() != nullptr) Fail("an engine object is still alive");
  QORTerminate();
  if (qor_broker::LiveBlockCount() != blocks) Fail("the engine left broker blocks behind");
  return 0;
}
