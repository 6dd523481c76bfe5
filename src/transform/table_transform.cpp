/*
 * Maps gray values to colours through a table held in a scratch block. MakeTableTransform converts
 * the given colours once into the table's own packing, OnLoad acquires the block and sets table_,
 * ApplyPixels reads through that pointer, and OnUnload clears it and gives the block back. Pixels
 * can therefore be applied only between load and unload. A lookup either takes the entry whose
 * interval holds the value or blends it with the next one.
 */
#include <cstring>

#include "kernels/kernel_table.h"
#include "kernels/packing_codes.h"
#include "qor/fourcc.h"
#include "qor/packing.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_scratch.h"
#include "transform/special_transforms.h"

QORTableTransform::QORTableTransform(QORGlobals* engine, uint32_t space, uint32_t count, bool interpolate)
    : QORTransform(engine, nullptr, 0, FourCC("GRAY"), space, 0, space == FourCC("XYZ ") ? 1 : 0, 0),
      interpolate_(interpolate || count == 1 ? 1 : 0),
      count_(count) {
  // With 256 entries an 8-bit gray value is itself the index, so that packing is offered first.
  // Other counts take 16-bit gray alone. A single entry is marked as interpolating by the
  // initialiser above, which makes it sampleable.
  nativeInputs[0] = count == 256 ? uint32_t(QORPacking_g8k0) : uint32_t(QORPacking_G15K);
  nativeInputs[1] = count == 256 ? uint32_t(QORPacking_G15K) : kQORNoPacking;
  nativeOutputs[0] = DefaultNativePacking(space, false, false);
  // The lookup moves one u16 for gray and four for every other space: a space whose
  // 16-bit packing is not of that size cannot be a table space.
  const int32_t size = BytesPerPixel(nativeOutputs[0]);
  if (nativeOutputs[0] == QORPacking_G15K)
    entrySize_ = 2;
  else if (size == 8)
    entrySize_ = 8;
  else
    ThrowQORError(QOR_ERR_PARM);
}

QORTableTransform::~QORTableTransform() {
  // storage_ is still null when MakeTableTransform failed before making the block. A non-null
  // table_ means the object is destroyed while loaded, so the acquired range is released first; an
  // exception must not leave a destructor.
  if (storage_ != nullptr) {
    if (table_ != nullptr) {
      try {
        storage_->Release(0, tableSize_, 0, const_cast<void*>(table_));
      } catch (...) {
        // The block goes away next; nothing of it is read again.
      }
    }
    delete storage_;
  }
}

QORTransform* MakeTableTransform(QORGlobals* engine, uint32_t space, uint32_t count, uint32_t dataPacking,
                                 const void* data, bool interpolate) {
  // An empty table has no entry to give for any input.
  if (count == 0 || data == nullptr) ThrowQORError(QOR_ERR_PARM);
  QORTableTransform* table = new (engine) QORTableTransform(engine, space, count, interpolate);
  // From here a failure must drop the new object's reference, or the table and its block would
  // leak.
  try {
    const uint64_t size = uint64_t(table->entrySize_) * count;
    // The byte size is kept in 32 bits: 536870912 entries of 8 bytes make 4294967296, one too
    // many, and are refused.
    if (size > 0xFFFFFFFFu) ThrowQORError(QOR_ERR_PARM);
    table->tableSize_ = static_cast<uint32_t>(size);
    table->storage_ = MakeScratch(engine, size, static_cast<uint32_t>(size), 0);
    // The range lock ends with the try block, so it is gone before the table is returned and
    // before the handler can delete the block.
    QORScratchLock range(table->storage_, 0, size, 1);
    if (!KernelTable().ConvertPacking(data, range.Pointer(), count, dataPacking, table->nativeOutputs[0], 0,
                                      &engine->ApplyContext()))
      ThrowQORError(QOR_ERR_UPAC);
  } catch (...) {
    table->UnReference();
    throw;
  }
  return table;
}

void QORTableTransform::OnLoad() {
  table_ = storage_->Acquire(0, tableSize_, 0);
}

void QORTableTransform::OnUnload() {
  if (table_ == nullptr) return;
  const void* table = table_;
  // Cleared before the release, so if that throws the destructor does not release the range a
  // second time.
  table_ = nullptr;
  storage_->Release(0, tableSize_, 0, const_cast<void*>(table));
}

void QORTableTransform::ApplyPixels(const void* source, void* destination, uint32_t count, uint32_t sourcePacking,
                                    uint32_t) {
  if (table_ == nullptr) ThrowQORError(QOR_ERR_GEN);  // applied without being loaded
  const uint8_t* entries = static_cast<const uint8_t*>(table_);
  const uint32_t n = count_;
  const uint32_t e = entrySize_;
  uint8_t* d = static_cast<uint8_t*>(destination);
  // A single entry answers for any input, and source is not read at all.
  if (n == 1) {
    for (uint32_t i = 0; i < count; ++i) std::memcpy(d + uint64_t(i) * e, entries, e);
    return;
  }
  const uint8_t* s = static_cast<const uint8_t*>(source);
  if (sourcePacking == QORPacking_g8k0) {
    // Native only for 256 entries.
    for (uint32_t i = 0; i < count; ++i) std::memcpy(d + uint64_t(i) * e, entries + uint64_t(s[i]) * e, e);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t v;
    std::memcpy(&v, s + uint64_t(i) * 2, 2);
    uint8_t* out = d + uint64_t(i) * e;
    if (interpolate_ == 0) {
      // Capping v at 32767 keeps the index below n. With n = 4, 16384 gives entry 2, and 32768
      // gives 131068 >> 15 = 3.
      const uint64_t index = (uint64_t(v < 32767 ? v : 32767) * n) >> 15;
      std::memcpy(out, entries + index * e, e);
      continue;
    }
    // Entry i sits at i / n of full scale, and values with the top bit set count as 32768. With n
    // = 4 and v = 12288, x is 49152: index 1 and f 16384, halfway between entries 1 and 2.
    const uint64_t x = uint64_t((v & 0x8000) != 0 ? 32768 : v) * n;
    const uint64_t index = x >> 15;
    const int32_t f = static_cast<int32_t>(x & 0x7FFF);
    // The top interval (and 1.0 itself) has no entry above it: it gives the last entry.
    if (index >= n - 1) {
      std::memcpy(out, entries + uint64_t(n - 1) * e, e);
      continue;
    }
    if (f == 0) {
      std::memcpy(out, entries + index * e, e);
      continue;
    }
    const uint8_t* lo = entries + index * e;
    const uint8_t* hi = lo + e;
    for (uint32_t c = 0; c < e; c += 2) {
      uint16_t a, b;
      std::memcpy(&a, lo + c, 2);
      std::memcpy(&b, hi + c, 2);
      // Adding 16384 rounds to nearest: a = 1000, b = 2001, f = 16384 gives 1000 + 501 = 1501. The
      // product peaks at 65535 * 32767, which still fits 32 bits with the rounding term, and r
      // stays between a and b, so the narrowing loses nothing.
      const int32_t r = int32_t(a) + (((int32_t(b) - int32_t(a)) * f + 16384) >> 15);
      const uint16_t w = static_cast<uint16_t>(r);
      std::memcpy(out + c, &w, 2);
    }
  }
}
