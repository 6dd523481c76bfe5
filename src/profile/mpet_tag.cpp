/*
 * Serialises a tree of processing elements, with each level writing its own head and then its
 * children. Size adds up the tree from the leaves, and the tag and curve-set writers use the same
 * sizes to lay out their position tables before any child is written. A child's Write must
 * therefore produce exactly its Size. Samples, parameters and CLUT values live in engine memory,
 * while break points and curve slots use the runtime heap, and the destructors free each block the
 * matching way.
 */
#include "profile/mpet_tag.h"

#include <cstring>
#include <new>

#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_stream.h"

namespace {

// Sums are formed in 64 bits and narrowed here, so a total that is too large throws instead of
// wrapping.
uint32_t Checked32(uint64_t v) {
  if (v > 0xFFFFFFFFull) ThrowQORError(QOR_ERR_BPRO);
  return static_cast<uint32_t>(v);
}

// A copy of count floats in engine memory.
float* CopyFloats(QORGlobals* allocator, const float* values, uint64_t count) {
  // The limit of 1073741823 floats keeps the byte count within 32 bits.
  if (count > 0xFFFFFFFFull / 4) ThrowQORError(QOR_ERR_PARM);
  float* copy = static_cast<float*>(allocator->Allocate(count * 4));
  if (count) {
    // Without source values the copy is zeroed, so it never holds uninitialised floats.
    if (values)
      std::memcpy(copy, values, count * 4);
    else
      std::memset(copy, 0, count * 4);
  }
  return copy;
}

// A null element counts as 0 bytes, which lets empty slots stay in the position tables.
uint64_t ElementSize(CMpetElement* e) { return e ? e->Size() : 0; }

}  // namespace

// --- CMpetTag ---

CMpetTag::CMpetTag(QORGlobals* allocator, uint32_t first, uint32_t second, uint32_t third) noexcept
    : CProfileTag(first, second, third), allocator_(allocator), type_(FourCC("mpet")) {}

CMpetTag::~CMpetTag() {
  for (uint32_t i = 0; i < elementCount_; ++i) delete elements_[i];
}

void CMpetTag::AddElement(CMpetElement* element) {
  if (elementCount_ >= kMaxElements) {
    // The tag has already taken ownership, so the element is deleted before the throw.
    delete element;
    ThrowQORError(QOR_ERR_PARM);
  }
  elements_[elementCount_++] = element;
}

uint32_t CMpetTag::Size() {
  uint64_t size = 16 + 8ull * elementCount_;
  for (uint32_t i = 0; i < elementCount_; ++i) size += ElementSize(elements_[i]);
  return Checked32(size);
}

void CMpetTag::Write(QORStream& stream) {
  // Called for its range check: it throws before the first byte is written, and the 32-bit offsets
  // below cannot wrap.
  Size();
  stream.WriteU32(type_);
  stream.WriteU32(0);
  stream.WriteU16(inputChannels);
  stream.WriteU16(outputChannels);
  stream.WriteU32(elementCount_);
  // Offsets count from the start of the tag. With two elements, the first starts at 16 + 16 = 32;
  // if it has 100 bytes, the second starts at 132.
  uint32_t offset = 16 + 8 * elementCount_;
  for (uint32_t i = 0; i < elementCount_; ++i) {
    const uint32_t size = static_cast<uint32_t>(ElementSize(elements_[i]));
    stream.WriteU32(offset);
    stream.WriteU32(size);
    offset += size;
  }
  // Must follow the order of the table above; a null element has an entry of size 0 and writes
  // nothing.
  for (uint32_t i = 0; i < elementCount_; ++i)
    if (elements_[i]) elements_[i]->Write(stream);
}

// --- CCvstMpetElement ---

CCvstMpetElement::CCvstMpetElement(uint16_t inputs, uint16_t outputs)
    : inputs_(inputs), outputs_(outputs), curves_(new CCurfSubElement*[inputs ? inputs : 1]()) {}

CCvstMpetElement::~CCvstMpetElement() {
  // Slots start out null, and deleting a null pointer does nothing.
  for (uint16_t i = 0; i < inputs_; ++i) delete curves_[i];
  delete[] curves_;
}

void CCvstMpetElement::SetCurve(uint16_t channel, CCurfSubElement* curve) noexcept {
  if (channel >= inputs_) {
    delete curve;
    return;
  }
  // A second curve for the same channel replaces the first, which is deleted here.
  delete curves_[channel];
  curves_[channel] = curve;
}

uint32_t CCvstMpetElement::Size() {
  uint64_t size = 12 + 8ull * inputs_;
  for (uint16_t i = 0; i < inputs_; ++i) size += ElementSize(curves_[i]);
  return Checked32(size);
}

void CCvstMpetElement::Write(QORStream& stream) {
  Size();
  stream.WriteU32(FourCC("cvst"));
  stream.WriteU32(0);
  stream.WriteU16(inputs_);
  stream.WriteU16(outputs_);
  // These offsets count from the start of this element, not of the tag: with three inputs the
  // first curve is at 12 + 24 = 36.
  uint32_t offset = 12 + 8 * inputs_;
  for (uint16_t i = 0; i < inputs_; ++i) {
    const uint32_t size = static_cast<uint32_t>(ElementSize(curves_[i]));
    stream.WriteU32(offset);
    stream.WriteU32(size);
    offset += size;
  }
  for (uint16_t i = 0; i < inputs_; ++i)
    if (curves_[i]) curves_[i]->Write(stream);
}

// --- CCurfSubElement ---

CCurfSubElement::CCurfSubElement(QORGlobals* allocator, uint16_t segmentCount, const float* breakPoints)
    : allocator_(allocator), segmentCount_(segmentCount) {
  // Checked before the allocation, because a constructor that throws does not run its own
  // destructor. The limit also keeps every index within segments_.
  if (segmentCount < 1 || segmentCount > kMaxSegments) ThrowQORError(QOR_ERR_PARM);
  // One float more than there are break points, so a single segment still gets a non-empty array;
  // the last float is neither set nor written.
  breakPoints_ = new float[segmentCount];  // runtime heap
  for (uint16_t i = 0; i + 1 < segmentCount; ++i) breakPoints_[i] = breakPoints ? breakPoints[i] : 0.0f;
}

CCurfSubElement::~CCurfSubElement() {
  for (CCurfSegment* s : segments_) delete s;
  delete[] breakPoints_;
}

void CCurfSubElement::SetSegment(uint16_t index, CCurfSegment* segment) noexcept {
  if (index >= segmentCount_) {
    delete segment;
    return;
  }
  delete segments_[index];
  segments_[index] = segment;
}

uint32_t CCurfSubElement::Size() {
  // The count is at least 1, so the subtraction cannot go negative. Three segments have two break
  // points: 12 + 8 = 20 bytes before the segments.
  uint64_t size = 12 + 4ull * (segmentCount_ - 1);
  for (uint16_t i = 0; i < segmentCount_; ++i) size += ElementSize(segments_[i]);
  return Checked32(size);
}

void CCurfSubElement::Write(QORStream& stream) {
  stream.WriteU32(FourCC("curf"));
  stream.WriteU32(0);
  stream.WriteU16(segmentCount_);
  stream.WriteU16(0);
  for (uint16_t i = 0; i + 1 < segmentCount_; ++i) stream.WriteF32(breakPoints_[i]);
  for (uint16_t i = 0; i < segmentCount_; ++i)
    if (segments_[i]) segments_[i]->Write(stream);
}

// --- CParfSegment ---

CParfSegment::CParfSegment(QORGlobals* allocator, uint16_t functionType, const float* parameters)
    : allocator_(allocator), functionType_(functionType), parameters_(nullptr) {
  // Five zeroed floats are allocated for every type, so parameters that are not supplied are
  // written as 0.
  parameters_ = CopyFloats(allocator, nullptr, 5);
  // The type decides how many floats are read from the caller: 4 for type 0, 5 for types 1 and 2,
  // none for others.
  if (parameters) std::memcpy(parameters_, parameters, 4 * ParameterCount(functionType));
}

CParfSegment::~CParfSegment() { allocator_->Free(parameters_); }

uint32_t CParfSegment::Size() { return 12 + 4 * ParameterCount(functionType_); }

void CParfSegment::Write(QORStream& stream) {
  stream.WriteU32(FourCC("parf"));
  stream.WriteU32(0);
  stream.WriteU16(functionType_);
  stream.WriteU16(0);
  const uint32_t n = ParameterCount(functionType_);
  for (uint32_t i = 0; i < n; ++i) stream.WriteF32(parameters_[i]);
}

// --- CSamfSegment ---

CSamfSegment::CSamfSegment(QORGlobals* allocator, uint32_t count, const float* samples)
    : allocator_(allocator), count_(count) {
  samples_ = CopyFloats(allocator, samples, count);
}

CSamfSegment::~CSamfSegment() { allocator_->Free(samples_); }

uint32_t CSamfSegment::Size() { return Checked32(12 + 4ull * count_); }

void CSamfSegment::Write(QORStream& stream) {
  Size();
  stream.WriteU32(FourCC("samf"));
  stream.WriteU32(0);
  stream.WriteU32(count_);
  for (uint32_t i = 0; i < count_; ++i) stream.WriteF32(samples_[i]);
}

// --- CCLUTMpetElement ---

CCLUTMpetElement::CCLUTMpetElement(QORGlobals* allocator, uint16_t inputs, uint16_t outputs,
                                   const uint8_t* gridPoints, const float* values, uint32_t valueCount)
    : allocator_(allocator), inputs_(inputs), outputs_(outputs), gridPoints_(gridPoints), valueCount_(valueCount) {
  values_ = CopyFloats(allocator, values, valueCount);
}

CCLUTMpetElement::~CCLUTMpetElement() { allocator_->Free(values_); }

// 28 bytes are the 8-byte head, two u16 channel counts and the 16 grid bytes.
uint32_t CCLUTMpetElement::Size() { return Checked32(28 + 4ull * valueCount_); }

void CCLUTMpetElement::Write(QORStream& stream) {
  Size();
  stream.WriteU32(FourCC("clut"));
  stream.WriteU32(0);
  stream.WriteU16(inputs_);
  stream.WriteU16(outputs_);
  uint8_t grid[16] = {};
  // The grid sizes are read from the caller's array at this point, so it must outlive the
  // element's last Write. Unused entries stay 0.
  for (uint16_t i = 0; i < inputs_ && i < 16; ++i) grid[i] = gridPoints_ ? gridPoints_[i] : 0;
  stream.Write(16, grid);
  for (uint32_t i = 0; i < valueCount_; ++i) stream.WriteF32(values_[i]);
}
