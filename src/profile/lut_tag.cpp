/*
 * Collects curve blobs, a matrix and a CLUT by pointer and serialises them as one tag. The setters
 * copy none of this data, so it must stay alive until Write has run. Size and Write build on the
 * same byte counts, which keeps the offsets in the head in step with the parts that follow.
 * Channel counts have to be set before the curves, because they decide how many slots a curve set
 * gets.
 */
#include "profile/lut_tag.h"

#include "runtime/checked_multiply.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_stream.h"

namespace {
// Rounds up to a multiple of 4: 13 gives 16, and 16 stays 16.
uint64_t Padded(uint64_t n) noexcept { return (n + 3) & ~uint64_t(3); }
}  // namespace

CLutTag::CLutTag(QORGlobals* allocator, uint32_t type, uint32_t first, uint32_t second, uint32_t third)
    : CProfileTag(first, second, third), allocator_(allocator), type_(type) {}

CLutTag::~CLutTag() {
  FreeSet(a_);
  FreeSet(m_);
  FreeSet(b_);
}

void CLutTag::FreeSet(CurveSet& set) noexcept {
  allocator_->Free(set.sizes);
  allocator_->Free(set.blobs);
  set = CurveSet{};
}

void CLutTag::SetCurve(CurveSet& set, uint8_t channels, uint8_t index, const void* blob, uint32_t size) {
  if (index >= channels) return;
  // The first accepted curve makes the arrays for the whole set, and count stays fixed from then
  // on.
  if (set.sizes == nullptr) {
    uint64_t sizeBytes, blobBytes;
    if (!CheckedMultiply(channels, sizeof(uint32_t), &sizeBytes) ||
        !CheckedMultiply(channels, sizeof(void*), &blobBytes))
      ThrowQORError(QOR_ERR_PARM);
    uint32_t* sizes = static_cast<uint32_t*>(allocator_->Allocate(sizeBytes));
    const void** blobs;
    try {
      blobs = static_cast<const void**>(allocator_->Allocate(blobBytes));
    } catch (...) {
      // The set is still untouched here, so the destructor would not find this block.
      allocator_->Free(sizes);
      throw;
    }
    for (uint8_t i = 0; i < channels; ++i) {
      sizes[i] = 0;
      blobs[i] = nullptr;
    }
    set.sizes = sizes;
    set.blobs = blobs;
    set.count = channels;
  }
  if (index >= set.count) return;  // the channel count grew after the set was made
  set.sizes[index] = size;
  set.blobs[index] = blob;
}

void CLutTag::SetACurve(uint8_t index, const void* blob, uint32_t size) { SetCurve(a_, ACount(), index, blob, size); }
void CLutTag::SetMCurve(uint8_t index, const void* blob, uint32_t size) { SetCurve(m_, MBCount(), index, blob, size); }
void CLutTag::SetBCurve(uint8_t index, const void* blob, uint32_t size) { SetCurve(b_, MBCount(), index, blob, size); }

uint64_t CLutTag::SetBytes(const CurveSet& set) noexcept {
  uint64_t total = 0;
  for (uint8_t i = 0; i < set.count; ++i) total += Padded(set.sizes[i]);
  return total;
}

uint32_t CLutTag::Size() {
  const uint64_t size = 32 + SetBytes(b_) + (matrix_ ? 48 : 0) + SetBytes(m_) + CLUTBytes() + SetBytes(a_);
  if (size > 0xFFFFFFFFull) ThrowQORError(QOR_ERR_BPRO);
  return static_cast<uint32_t>(size);
}

void CLutTag::WriteSet(QORStream& stream, const CurveSet& set) {
  for (uint8_t i = 0; i < set.count; ++i) {
    const uint32_t size = set.sizes[i];
    // A slot that was not filled has size 0 and a null blob; it takes no room in the tag.
    if (size == 0) continue;
    stream.Write(size, set.blobs[i]);
    stream.WriteZeros(Padded(size) - size);
  }
}

void CLutTag::Write(QORStream& stream) {
  const uint32_t total = Size();  // also checks every sum below
  (void)total;
  // Parts follow the head in the order they are written below, and an absent part gets offset 0.
  // With three B curves of 14 bytes, a matrix and no M curves, B starts at 32, the matrix at 80
  // and the CLUT at 128.
  uint32_t offset = 32;
  auto place = [&offset](bool present, uint64_t bytes) -> uint32_t {
    if (!present) return 0;
    const uint32_t at = offset;
    offset += static_cast<uint32_t>(bytes);
    return at;
  };
  const uint32_t bOffset = place(b_.count != 0, SetBytes(b_));
  const uint32_t matrixOffset = place(matrix_ != nullptr, 48);
  const uint32_t mOffset = place(m_.count != 0, SetBytes(m_));
  const uint32_t clutOffset = place(HasCLUT(), CLUTBytes());
  const uint32_t aOffset = place(a_.count != 0, SetBytes(a_));

  WriteTypeHead(stream, type_);
  stream.WriteU8(inputs_);
  stream.WriteU8(outputs_);
  stream.WriteU16(0);
  stream.WriteU32(bOffset);
  stream.WriteU32(matrixOffset);
  stream.WriteU32(mOffset);
  stream.WriteU32(clutOffset);
  stream.WriteU32(aOffset);

  WriteSet(stream, b_);
  if (matrix_) {
    for (int i = 0; i < 12; ++i) stream.WriteU32(matrix_[i]);
  }
  WriteSet(stream, m_);
  if (HasCLUT()) {
    uint8_t grid[16] = {};
    for (uint8_t i = 0; i < inputs_ && i < 16; ++i) grid[i] = gridPoints_ ? gridPoints_[i] : 0;
    stream.Write(16, grid);
    stream.WriteU8(precision_);
    stream.WriteZeros(3);
    // The 20 bytes are the grid, the precision byte and three zeros just written; HasCLUT requires
    // at least that many, so this cannot wrap.
    const uint32_t dataBytes = clutBlockSize_ - 20;
    if (precision_ == 2) {
      const uint16_t* values = static_cast<const uint16_t*>(clutData_);
      for (uint32_t i = 0; i < dataBytes / 2; ++i) stream.WriteU16(values[i]);
      // An odd byte count leaves one byte after the last whole u16; a zero fills it so that the
      // block keeps its announced size.
      stream.WriteZeros(dataBytes % 2);
    } else {
      stream.Write(dataBytes, clutData_);
    }
    stream.WriteZeros(CLUTBytes() - clutBlockSize_);
  }
  WriteSet(stream, a_);
}
