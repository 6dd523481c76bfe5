/*
 * Wraps Little CMS for the CMM entry points and keeps the process-wide state that tests steer and
 * read. Transform::Create opens the profiles in a private context whose allocator counts bytes,
 * then builds a first transform through For, which makes and caches one Little CMS transform per
 * pair of pixel formats. The translate methods turn the caller's type codes into Little CMS
 * formats, with 0 meaning refused, and go through the same cache. Switches, counters and last-call
 * records are atomics shared by every transform and by the exported control functions at the end.
 */
#include "standin_lcms.h"

#include <lcms2_plugin.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <cstring>

namespace standin {
namespace {

std::atomic<int64_t> gHeld{0};
std::atomic<uint32_t> gSwitches[kStandInSwitchCount];
std::atomic<uint64_t> gCounters[kStandInCounterCount];
std::atomic<uint32_t> gLastCMM{0}, gLastIntents[2], gLastCompensation{0};

// Blocks carry their size in front, so that frees can be counted.
constexpr size_t kHeader = 16;

// The caller gets the address 16 bytes into the block, which keeps malloc's alignment up to 16.
// gHeld grows by the requested size without the header: a request for 100 allocates 116 and counts
// 100.
void* CountedMalloc(cmsContext, cmsUInt32Number size) {
  auto* block = static_cast<uint8_t*>(std::malloc(size + kHeader));
  if (block == nullptr) return nullptr;
  std::memcpy(block, &size, sizeof size);
  gHeld += size;
  return block + kHeader;
}

void CountedFree(cmsContext, void* pointer) {
  if (pointer == nullptr) return;
  // The pointer must come from CountedMalloc, because the size is read back from the header in
  // front of it.
  uint8_t* block = static_cast<uint8_t*>(pointer) - kHeader;
  cmsUInt32Number size = 0;
  std::memcpy(&size, block, sizeof size);
  gHeld -= size;
  std::free(block);
}

// Always moves to a new block, so both blocks count in gHeld until the old one is freed. If the
// new allocation fails, the old block stays valid and counted. A null pointer makes this a plain
// allocation.
void* CountedRealloc(cmsContext context, void* pointer, cmsUInt32Number size) {
  void* fresh = CountedMalloc(context, size);
  if (fresh == nullptr || pointer == nullptr) return fresh;
  cmsUInt32Number old = 0;
  std::memcpy(&old, static_cast<uint8_t*>(pointer) - kHeader, sizeof old);
  // Copies the smaller of the two sizes: shrinking from 100 to 40 copies 40 bytes, growing from 40
  // to 100 also copies 40.
  std::memcpy(fresh, pointer, old < size ? old : size);
  CountedFree(context, pointer);
  return fresh;
}

// The three null slots are optional. Little CMS fills them with defaults built on the functions
// given here, so those allocations are counted too.
cmsPluginMemHandler gMemory = {
    {cmsPluginMagicNumber, 2000, cmsPluginMemHandlerSig, nullptr},
    CountedMalloc, CountedFree, CountedRealloc, nullptr, nullptr, nullptr};

struct ContextHolder {
  cmsContext context = cmsCreateContext(&gMemory, nullptr);
  ~ContextHolder() { cmsDeleteContext(context); }
};

// The 16-byte record of a colour type: 16-bit words up to four channels, bytes from five.
cmsUInt32Number RecordFormat(uint32_t type) {
  auto words = [](uint32_t n, uint32_t space) {
    // The unused words are declared as extra channels so that the step stays 16 bytes. Three
    // channels leave five extra words: 6 bytes of colour and 10 skipped.
    return COLORSPACE_SH(space) | CHANNELS_SH(n) | BYTES_SH(2) | EXTRA_SH(8 - n);
  };
  auto bytes = [](uint32_t n) { return CHANNELS_SH(n) | BYTES_SH(1) | EXTRA_SH(16 - n); };
  switch (type) {
    case 1: return words(1, PT_ANY);
    case 2: return words(3, PT_ANY);
    case 3: return words(3, PT_XYZ);
    case 5: return words(3, PT_Lab);
    case 6: return words(3, PT_ANY);
    case 7: return words(4, PT_ANY);
    case 8: case 9: case 10: case 11: return bytes(type - 3);
    default:
      // Types 13 to 19 map to 9 to 15 channels. Types without a case, such as 4 and 12, give 0,
      // which TranslateRecords refuses.
      if (type >= 13 && type <= 19) return bytes(type - 4);
      return 0;
  }
}

struct BitmapFormat {
  uint32_t code;
  cmsUInt32Number format;
};
const BitmapFormat kBitmapFormats[] = {
    {0x0511, CHANNELS_SH(1) | BYTES_SH(1)},
    {0x0209, CHANNELS_SH(1) | BYTES_SH(1) | EXTRA_SH(3)},
    {0x0505, CHANNELS_SH(1) | BYTES_SH(2)},
    {0x0611, FLOAT_SH(1) | CHANNELS_SH(1) | BYTES_SH(4)},
    {0x0004, CHANNELS_SH(3) | BYTES_SH(1)},
    {0x000A, CHANNELS_SH(3) | BYTES_SH(2)},
    {0x0612, FLOAT_SH(1) | CHANNELS_SH(3) | BYTES_SH(4)},
    {0x0203, TYPE_Lab_8},
    {0x0503, TYPE_Lab_16},
    {0x0501, TYPE_XYZ_16},
    {0x0305, CHANNELS_SH(4) | BYTES_SH(1)},
    {0x0521, CHANNELS_SH(4) | BYTES_SH(2)},
};

// Little CMS has no 8-bit XYZ: that format (0x0201) is refused, as a CMM may.
cmsUInt32Number BitmapFormatOf(uint32_t code) {
  for (const BitmapFormat& f : kBitmapFormats)
    if (f.code == code) return f.format;
  const uint32_t n = code & 0xFF;
  // In these ranges the low byte is the channel count: 0x0206 is six 8-bit channels, 0x0704 four
  // 8-bit and 0x0804 four 16-bit. The table is searched first and holds the codes that do not
  // follow this pattern, such as 0x0203.
  if ((code & 0xFF00) == 0x0200 && n >= 5 && n <= 8) return CHANNELS_SH(n) | BYTES_SH(1);
  if ((code & 0xFF00) == 0x0700 && n >= 2 && n <= 15) return CHANNELS_SH(n) | BYTES_SH(1);
  if ((code & 0xFF00) == 0x0800 && n >= 2 && n <= 15) return CHANNELS_SH(n) | BYTES_SH(2);
  return 0;
}

// ICC profiles store numbers big-endian. The caller must have checked that four bytes exist at
// this position.
uint32_t BE32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Lab records are in the version 4 encoding, except at the side of a version 2 Lab profile
// whose table there is 16-bit ('mft2'): that side takes the profile's own legacy encoding.
bool LegacyLab(const Bytes& b, bool inputSide) {
  // 132 bytes are the 128-byte ICC header and the tag count after it. Byte 8 is the major version
  // and offset 16 the colour space.
  if (b.size() < 132 || b[8] != 2 || BE32(b, 16) != 0x4C616220u) return false;  // 'Lab '
  const uint32_t wanted = inputSide ? 0x41324230u : 0x42324130u;                 // 'A2B0', 'B2A0'
  const uint32_t count = BE32(b, 128);
  // Each tag entry takes 12 bytes: signature, offset and size. The 64-bit index keeps the product
  // from wrapping when the count is huge, and the size test ends the walk at the last whole entry.
  for (uint64_t i = 0; i < count && 132 + 12 * (i + 1) <= b.size(); ++i) {
    const size_t entry = size_t(132 + 12 * i);
    if (BE32(b, entry) != wanted) continue;
    const uint32_t offset = BE32(b, entry + 4);
    // The first matching tag decides. The sum is made in 64 bits so that an offset near the 32-bit
    // limit cannot wrap past the bounds test.
    return uint64_t(offset) + 4 <= b.size() && BE32(b, offset) == 0x6D667432u;  // 'mft2'
  }
  return false;
}

// The three Lab words of each record scaled by to/from (legacy 0xFF00 and version 4 0xFFFF
// for L 100 and for a, b at 255/256 of their range).
void Reencode(uint8_t* records, uint32_t count, uint32_t to, uint32_t from) {
  for (uint32_t i = 0; i < count; ++i)
    for (int c = 0; c < 3; ++c) {
      uint16_t v;
      std::memcpy(&v, records + size_t(i) * 16 + 2 * c, 2);
      // Adding half the divisor rounds to nearest. Going from legacy to version 4, 65280 becomes
      // 65535, while 65535 would become 65791 and is clamped below. The largest product plus
      // rounding, 4294868865, still fits in 32 bits.
      const uint32_t scaled = (uint32_t(v) * to + from / 2) / from;
      v = uint16_t(scaled > 65535 ? 65535 : scaled);
      std::memcpy(records + size_t(i) * 16 + 2 * c, &v, 2);
    }
}

}  // namespace

cmsContext Context() {
  // The context is made on first use and shared by all transforms, so the byte count covers them
  // together.
  static ContextHolder holder;
  return holder.context;
}

bool Switch(StandInSwitch which) { return gSwitches[which].load() != 0; }
void Count(StandInCounter which) { ++gCounters[which]; }
void Uncount(StandInCounter which) { --gCounters[which]; }

void WaitWhileHeld() {
  if (!Switch(kStandInHoldTranslate)) return;
  // Incremented once per call that found the switch set and not lowered afterwards, so it tells
  // how many calls have waited, not how many are waiting now.
  Count(kStandInHeld);
  while (Switch(kStandInHoldTranslate)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void RecordCreation(const uint32_t intents[2], uint32_t compensation) {
  gLastIntents[0] = intents[0];
  gLastIntents[1] = intents[1];
  gLastCompensation = compensation;
}

void RecordSelection(uint32_t cmm) { gLastCMM = cmm; }

Transform* Transform::Create(const std::vector<Bytes>& profiles, const uint32_t* intents, const uint8_t* compensation) {
  auto* t = new Transform;
  for (size_t i = 0; i < profiles.size(); ++i) {
    cmsHPROFILE p = cmsOpenProfileFromMemTHR(Context(), profiles[i].data(), cmsUInt32Number(profiles[i].size()));
    if (p == nullptr) {
      // The destructor closes the profiles opened so far. The live counter has not been raised
      // yet, so the object is deleted directly and not through Delete.
      delete t;
      return nullptr;
    }
    t->profiles_.push_back(p);
    t->intents_.push_back(intents[i]);
    t->compensation_.push_back(compensation[i] != 0);
  }
  t->legacyLabIn_ = LegacyLab(profiles.front(), true);
  // With one profile both ends of the transform belong to its A2B0 table, so the output side is
  // tested as an input side.
  t->legacyLabOut_ = LegacyLab(profiles.back(), profiles.size() == 1);
  // A transform is made now, so that creation fails here and its memory counts.
  const cmsUInt32Number input = CHANNELS_SH(cmsChannelsOf(cmsGetColorSpace(t->profiles_.front()))) | BYTES_SH(2);
  // A device link keeps its output space in the PCS field, and a lone profile converts to its PCS.
  // Otherwise the output is the last profile's own colour space.
  const cmsColorSpaceSignature last = profiles.size() == 1 || cmsGetDeviceClass(t->profiles_.back()) == cmsSigLinkClass
                                          ? cmsGetPCS(t->profiles_.back())
                                          : cmsGetColorSpace(t->profiles_.back());
  const cmsUInt32Number output = CHANNELS_SH(cmsChannelsOf(last)) | BYTES_SH(2);
  if (t->For(input, output) == nullptr) {
    delete t;
    return nullptr;
  }
  Count(kStandInLiveTransforms);
  return t;
}

bool Transform::Delete(void* transform) {
  if (transform == nullptr) return false;
  Count(kStandInDeletes);
  Uncount(kStandInLiveTransforms);
  delete static_cast<Transform*>(transform);
  return true;
}

Transform::~Transform() {
  for (auto& entry : transforms_) cmsDeleteTransform(entry.second);
  for (cmsHPROFILE p : profiles_) cmsCloseProfile(p);
}

// Returns the cached transform for this pair of formats or makes and stores it. A failure is not
// stored, so the next call tries again. The cache owns the handles, and the destructor deletes
// them.
cmsHTRANSFORM Transform::For(cmsUInt32Number input, cmsUInt32Number output) {
  auto found = transforms_.find({input, output});
  if (found != transforms_.end()) return found->second;
  std::vector<cmsFloat64Number> adaptation(profiles_.size(), 0.0);
  cmsHTRANSFORM t = cmsCreateExtendedTransform(
      Context(), cmsUInt32Number(profiles_.size()), profiles_.data(), compensation_.data(), intents_.data(),
      adaptation.data(), nullptr, 0, input, output, cmsFLAGS_NOCACHE);
  if (t != nullptr) transforms_[{input, output}] = t;
  return t;
}

bool Transform::TranslateRecords(const void* input, uint32_t count, uint32_t inputType, void* output,
                                 uint32_t outputType) {
  const cmsUInt32Number from = RecordFormat(inputType);
  const cmsUInt32Number to = RecordFormat(outputType);
  if (from == 0 || to == 0) return false;
  cmsHTRANSFORM t = For(from, to);
  if (t == nullptr) return false;
  // A copy, so that records may be translated in place and legacy Lab re-encoded.
  const size_t bytes = size_t(count) * 16;
  std::vector<uint8_t> copy(static_cast<const uint8_t*>(input), static_cast<const uint8_t*>(input) + bytes);
  // Little CMS reads 16-bit Lab in the version 4 encoding, so legacy words are scaled up in the
  // copy, leaving the caller's input unchanged.
  if (inputType == 5 && legacyLabIn_) Reencode(copy.data(), count, 65535, 65280);
  cmsDoTransform(t, copy.data(), output, count);
  if (outputType == 5 && legacyLabOut_) Reencode(static_cast<uint8_t*>(output), count, 65280, 65535);
  return true;
}

bool Transform::TranslateBitmap(const void* input, uint32_t inputFormat, uint32_t width, uint32_t height,
                                uint32_t inputStride, void* output, uint32_t outputFormat, uint32_t outputStride) {
  const cmsUInt32Number from = BitmapFormatOf(inputFormat);
  const cmsUInt32Number to = BitmapFormatOf(outputFormat);
  if (from == 0 || to == 0) return false;
  cmsHTRANSFORM t = For(from, to);
  if (t == nullptr) return false;
  // Works straight from the caller's buffers, without the copy or the Lab re-encoding that records
  // get. The two zeros are plane strides, which these interleaved formats do not use.
  cmsDoTransformLineStride(t, input, output, width, height, inputStride, outputStride, 0, 0);
  return true;
}

}  // namespace standin

extern "C" {

__attribute__((visibility("default"))) void StandInSetSwitch(uint32_t which, uint32_t on) {
  if (which < kStandInSwitchCount) standin::gSwitches[which] = on;
}

__attribute__((visibility("default"))) uint64_t StandInCount(uint32_t which) {
  return which < kStandInCounterCount ? standin::gCounters[which].load() : 0;
}

__attribute__((visibility("default"))) int64_t StandInAllocatedBytes(void) { return standin::gHeld.load(); }

__attribute__((visibility("default"))) void StandInReset(void) {
  for (auto& s : standin::gSwitches) s = 0;
  for (uint32_t i = 0; i < kStandInCounterCount; ++i)
    if (i != kStandInLiveTransforms) standin::gCounters[i] = 0;
  standin::gLastCMM = 0;
}

__attribute__((visibility("default"))) uint32_t StandInLastCMM(void) { return standin::gLastCMM.load(); }

__attribute__((visibility("default"))) void StandInLastIntents(uint32_t out[2]) {
  out[0] = standin::gLastIntents[0];
  out[1] = standin::gLastIntents[1];
}

__attribute__((visibility("default"))) uint32_t StandInLastCompensation(void) {
  return standin::gLastCompensation.load();
}

}  // extern "C"
