/*
 * Starts the engine through the broker and gives the cross-check tests plain calls for making
 * profiles and transforms, applying them and releasing them. The constructor resolves the
 * procedures once, and the other methods call through those stored pointers, so a host whose start
 * failed must not be used. Engine result codes pass back unchanged, with 0 for success. Handles
 * made here go back through Release while the host still exists.
 */
#include "engine_host.h"

#include <cstring>

#include "qor/qor.h"
#include "qor_broker/qor_broker.h"

// Any space other than gray and CMYK counts as three channels, unknown codes included.
uint32_t SpaceChannels(uint32_t space) {
  switch (space) {
    case FourCC("GRAY"):
      return 1;
    case FourCC("CMYK"):
      return 4;
    default:
      return 3;
  }
}

// Takes the bytes from the highest down, so 0x6250726F reads 'bPro'.
std::string CodeString(uint32_t code) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((code >> shift) & 0xFF);
  return "'" + s + "'";
}

template <class Fn>
Fn EngineHost::Proc(const char* method) {
  // The broker is asked for a versioned name as well as the method: "ProfileSize" gives
  // "QOR_ProfileSizeProc2", the spelling of the Fn type the caller passes.
  const std::string name = std::string("QOR_") + method + "Proc2";
  Fn fn = reinterpret_cast<Fn>(QORBrokerLookup(QOR_INTERFACE2_NAME, method, name.c_str()));
  // Only the first missing procedure is kept, as later lookups leave a set error alone.
  if (fn == nullptr && error_.empty()) error_ = std::string("the broker has no procedure ") + method;
  return fn;
}

EngineHost::EngineHost() {
  // Neither call names an engine, so hosts must not overlap: starting or destroying one ends the
  // engine another is using.
  QORTerminate();
  qor_broker::Reset();
  QOREngineRef engine = nullptr;
  // Success is 1 here, unlike the 0 of the procedures below.
  if (QORInitializeEx(&QORBrokerLookup, &engine, nullptr) != 1 || engine == nullptr) {
    error_ = "the engine did not start";
    return;
  }
  makeBufferProfile_ = Proc<QOR_MakeBufferProfileProc2>("MakeBufferProfile");
  profileFromCode_ = Proc<QOR_ProfileFromCodeProc2>("ProfileFromCode");
  profileSize_ = Proc<QOR_ProfileSizeProc2>("ProfileSize");
  profileData_ = Proc<QOR_ProfileDataProc2>("ProfileData");
  makeColorTransform_ = Proc<QOR_MakeColorTransformProc2>("MakeColorTransform");
  optimizeTransform_ = Proc<QOR_OptimizeTransformProc2>("OptimizeTransform");
  applyTransform_ = Proc<QOR_ApplyTransformProc2>("ApplyTransform");
  applyGeneral_ = Proc<QOR_ApplyGeneralProc2>("ApplyGeneral");
  unReferenceProfile_ = Proc<QOR_UnReferenceProfileProc2>("UnReferenceProfile");
  unReferenceTransform_ = Proc<QOR_UnReferenceTransformProc2>("UnReferenceTransform");
}

EngineHost::~EngineHost() {
  QORTerminate();
  qor_broker::Reset();
}

uint32_t EngineHost::MakeProfile(const std::vector<uint8_t>& bytes, QORProfileRef* out) {
  return makeBufferProfile_(out, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// The size is asked first so the buffer fits before the data is copied in. On failure bytes is
// left empty, and the profile is released either way.
uint32_t EngineHost::BuiltInBytes(uint32_t code, std::vector<uint8_t>& bytes) {
  bytes.clear();
  QORProfileRef profile = nullptr;
  uint32_t result = profileFromCode_(&profile, code);
  uint32_t size = 0;
  if (result == 0) result = profileSize_(profile, &size);
  if (result == 0) {
    bytes.resize(size);
    result = profileData_(profile, bytes.data());
  }
  Release(profile);
  if (result != 0) bytes.clear();
  return result;
}

namespace {
// Passed as a QOROptionList by cast, so the count must come first with the entries right behind
// it.
struct Options3 {
  uint32_t count;
  QOROptionEntry entries[2];
};
}  // namespace

uint32_t EngineHost::MakeTransform(QORProfileRef source, QORProfileRef destination, uint32_t intent, bool bpc,
                                   bool fppf, QORTransformRef* out) {
  const Options3 options{2, {{QOR_OPT_KPTC, bpc ? 1u : 0u}, {QOR_OPT_FPPF, fppf ? 1u : 0u}}};
  return makeColorTransform_(out, source, destination, intent, reinterpret_cast<const QOROptionList*>(&options));
}

uint32_t EngineHost::Optimize(QORTransformRef transform, QORTransformRef* out) {
  return optimizeTransform_(out, transform, nullptr);
}

uint32_t EngineHost::ApplyPacked(QORTransformRef transform, const void* source, void* destination, uint32_t count,
                                 uint32_t sourcePacking, uint32_t destinationPacking) {
  return applyTransform_(transform, source, destination, count, sourcePacking, destinationPacking, nullptr);
}

namespace {
// Describes packed pixels as one plane per channel, each starting a sample later. For 10 CMYK
// pixels of 2 bytes, plane 3 starts at byte 6, columns step 8 and the row 80.
BufferDescriptor Interleaved(uint32_t space, const void* data, uint32_t count, uint32_t bytes) {
  BufferDescriptor d;
  std::memset(&d, 0, sizeof d);
  d.space = space;
  d.channels = SpaceChannels(space);
  d.bytesPerSample = bytes;
  d.flags = bytes == 2 ? QOR_BUFFER_FULL_RANGE_16 : 0;
  for (uint32_t c = 0; c < d.channels; ++c) {
    // The descriptor serves sources too, hence the cast from const.
    d.planes[c].plane = const_cast<uint8_t*>(static_cast<const uint8_t*>(data)) + c * bytes;
    d.planes[c].columnStep = static_cast<int32_t>(d.channels * bytes);
    d.planes[c].rowStep = static_cast<int32_t>(d.channels * bytes * count);
    d.planes[c].invert = space == FourCC("CMYK") ? 1u : 0u;
  }
  return d;
}
}  // namespace

uint32_t EngineHost::ApplyInterleaved(QORTransformRef transform, uint32_t sourceSpace, const void* source,
                                      uint32_t destinationSpace, void* destination, uint32_t count,
                                      uint32_t bytesPerSample) {
  const BufferDescriptor src = Interleaved(sourceSpace, source, count, bytesPerSample);
  const BufferDescriptor dst = Interleaved(destinationSpace, destination, count, bytesPerSample);
  // All pixels form one row of count columns.
  return applyGeneral_(transform, &src, &dst, 1, count, nullptr);
}

// Null is accepted, so callers can release everything after a step failed midway.
void EngineHost::Release(QORProfileRef profile) {
  if (profile != nullptr) unReferenceProfile_(profile);
}

void EngineHost::Release(QORTransformRef transform) {
  if (transform != nullptr) unReferenceTransform_(transform);
}
