// The apply path: every request becomes calls of the transform's pixel operation on packed,
// aligned runs in its native packings, staged through 8 KB stack areas where needed.
#include <cstring>

#include "kernels/kernel_table.h"
#include "kernels/packing_codes.h"
#include "qor/fourcc.h"
#include "qor/packing.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_work_buffers.h"
#include "transform/apply_chunks.h"
#include "transform/qor_transform.h"
#include "transform/transform_procs_frame.h"
#include "transform/transform_use.h"

namespace {

// Stack bytes demanded by the check just before ApplyRect, when the staging areas of the outer
// levels are already on the stack.
inline constexpr uint32_t kPixelStackRoom = 18432;

// Describes a run without gaps, with its origin at 0, 0. The const is cast away because one
// descriptor type serves both sides; a source must still only be read through it.
BufferDescriptor PackedDescriptor(uint32_t packing, const void* data) {
  BufferDescriptor d;
  d.packing = packing;
  d.space = 0;
  d.channels = 0;
  d.bytesPerSample = 0;
  d.flags = 0;
  d.originRow = 0;
  d.originColumn = 0;
  d.reserved = 0;
  d.data = const_cast<void*>(data);
  return d;
}

// Moves a descriptor to a cell of the request. Callers pass the column count of the whole request
// as width, not the chunk's: packed rows follow each other without gaps, so with 1000 columns row
// 2, column 5 lies 2005 pixels in.
BufferDescriptor SubDescriptor(const BufferDescriptor& d, uint32_t row, uint32_t column, uint32_t width) {
  BufferDescriptor out;
  OffsetBufferDescriptor(out, d, row, column, width);
  return out;
}

// Turns a refused copy into an exception. Capacity is the room at the destination; for a caller's
// buffer, whose size isn't known here, the byte count itself is passed.
void Copy(const void* source, void* destination, uint64_t capacity, uint64_t count) {
  if (KernelTable().CheckedCopy(source, destination, capacity, count) != 0) ThrowQORError(QOR_ERR_PARM);
}

void Convert(const void* source, void* destination, uint32_t count, uint32_t from, uint32_t to, uint8_t dither,
             QORApplyContext* context) {
  if (!KernelTable().ConvertPacking(source, destination, count, from, to, dither, context))
    ThrowQORError(QOR_ERR_UPAC);
}

// Fills the output of an identity gamut test: everything is inside.
void FillInside(void* destination, uint32_t count, uint32_t packing) {
  // Inside is shown as white, whose value depends on the packing: 32768 in G15K, 255 in g8k0, and
  // 0 in g8w0, which runs the other way.
  switch (packing) {
    case QORPacking_G15K: {
      uint8_t* d = static_cast<uint8_t*>(destination);
      const uint16_t white = 32768;
      for (uint32_t i = 0; i < count; ++i) std::memcpy(d + uint64_t(i) * 2, &white, 2);
      return;
    }
    case QORPacking_g8k0: KernelTable().FillBytes(destination, count, 255); return;
    case QORPacking_g8w0: KernelTable().FillBytes(destination, count, 0); return;
    default: ThrowQORError(QOR_ERR_UPAC);
  }
}

}  // namespace

// Tries the two shortcuts, then replaces general descriptors (packing 0) by packed staging. A
// general source is gathered first and the chunk comes back through Apply, where the source now
// counts as packed and the destination gets its turn; once both are packed, PackedDispatch takes
// over.
void QORTransform::Apply(const BufferDescriptor* source, const BufferDescriptor* destination, uint32_t rows,
                         uint32_t columns, uint8_t dither, QORApplyContext* context) {
  if (ApplyDirect(source, destination, rows, columns)) return;
  if (ApplyUnstaged(source, destination, rows, columns, dither)) return;
  if (source->packing == 0) {
    const uint32_t staging = DescriptorPackingCode(*source);
    // There is nothing to gather, so a packed descriptor without data stands in for the source and
    // keeps its origin.
    if (staging == QORPacking_null) {
      BufferDescriptor none = PackedDescriptor(QORPacking_null, nullptr);
      none.originRow = source->originRow;
      none.originColumn = source->originColumn;
      Apply(&none, destination, rows, columns, dither, context);
      return;
    }
    // With 8 bytes per pixel the staging area holds 1024 pixels: 300 columns go 3 rows at a time,
    // while 2000 columns go one row at a time in pieces of 1024 and 976. Rows and columns must not
    // be 0 here, as ChunkGeometry divides by the chunk's column count.
    const QORChunkGeometry geometry = ChunkGeometry(staging, rows, columns);
    QORStackPool pool(context);
    ForEachChunk(geometry, rows, columns, [&](uint32_t row, uint32_t column, uint32_t r, uint32_t c) {
      const BufferDescriptor from = SubDescriptor(*source, row, column, columns);
      const BufferDescriptor to = SubDescriptor(*destination, row, column, columns);
      if (!KernelTable().GatherPixels(&from, pool.start, staging, r, c)) ThrowQORError(QOR_ERR_UPAC);
      const BufferDescriptor staged = StagingDescriptor(staging, from, pool.start);
      // Through Apply and not PackedDispatch, because the destination may still be general and the
      // shortcuts may now fit.
      Apply(&staged, &to, r, c, dither, context);
    });
    return;
  }
  if (destination->packing != 0) {
    PackedDispatch(source, destination, rows, columns, dither, context);
    return;
  }
  // Packed source, general destination: scatter.
  const uint32_t staging = DescriptorPackingCode(*destination);
  const QORChunkGeometry geometry = ChunkGeometry(staging, rows, columns);
  QORStackPool pool(context);
  ForEachChunk(geometry, rows, columns, [&](uint32_t row, uint32_t column, uint32_t r, uint32_t c) {
    const BufferDescriptor from = SubDescriptor(*source, row, column, columns);
    const BufferDescriptor to = SubDescriptor(*destination, row, column, columns);
    // A mixer works on what the destination already holds, so its pixels are brought into staging
    // before the dispatch. The other kinds need no such read.
    if (Kind() == kQORMixer && !KernelTable().GatherPixels(&to, pool.start, staging, r, c))
      ThrowQORError(QOR_ERR_UPAC);
    const BufferDescriptor staged = StagingDescriptor(staging, to, pool.start);
    PackedDispatch(&from, &staged, r, c, dither, context);
    if (!KernelTable().ScatterPixels(pool.start, staging, &to, r, c)) ThrowQORError(QOR_ERR_UPAC);
  });
}

// Removes one obstacle per call, in this order: too many pixels, unaligned source, unaligned
// destination, foreign input packing, foreign output packing. Each step stages a chunk and calls
// itself with that obstacle gone, so the recursion ends at the identity case or at ApplyRect.
// Every level keeps its own staging area while the deeper ones run, so stack use adds up.
void QORTransform::PackedDispatch(const BufferDescriptor* source, const BufferDescriptor* destination,
                                  uint32_t rows, uint32_t columns, uint8_t dither, QORApplyContext* context) {
  const uint32_t from = source->packing;
  const uint32_t to = destination->packing;
  // Only negative sizes are refused here. A packing of size 0 gets 'uPac' from ChunkGeometry if it
  // has to be staged.
  if (BytesPerPixel(from) < 0 || BytesPerPixel(to) < 0) ThrowQORError(QOR_ERR_UPAC);
  const uint64_t total = uint64_t(rows) * columns;
  if (total == 0) return;
  // For example, 70000 x 70000 is 4.9 billion pixels, more than 32 bits hold. A single row always
  // fits, since columns is itself 32-bit, so the recursion below takes this branch once.
  if (total > 0xFFFFFFFFu) {
    // Pixel counts are 32-bit below this point: one row at a time.
    for (uint32_t row = 0; row < rows; ++row) {
      const BufferDescriptor s = SubDescriptor(*source, row, 0, columns);
      const BufferDescriptor d = SubDescriptor(*destination, row, 0, columns);
      PackedDispatch(&s, &d, 1, columns, dither, context);
    }
    return;
  }
  const uint32_t count = static_cast<uint32_t>(total);

  // The packing stays the same and only the address changes: the chunk is copied to staging, which
  // must be aligned for the packing or this step would repeat.
  if (!IsPackingAligned(source->data, from)) {
    const QORChunkGeometry geometry = ChunkGeometry(from, rows, columns);
    QORStackPool pool(context);
    ForEachChunk(geometry, rows, columns, [&](uint32_t row, uint32_t column, uint32_t r, uint32_t c) {
      const BufferDescriptor s = SubDescriptor(*source, row, column, columns);
      const BufferDescriptor d = SubDescriptor(*destination, row, column, columns);
      // One copy covers the chunk because it is either whole rows or part of a single row, and so
      // has no gaps in the source either.
      Copy(s.data, pool.start, kQORStagingSize, uint64_t(r) * c * geometry.pixelSize);
      const BufferDescriptor staged = StagingDescriptor(from, s, pool.start);
      PackedDispatch(&staged, &d, r, c, dither, context);
    });
    return;
  }
  if (!IsPackingAligned(destination->data, to)) {
    const QORChunkGeometry geometry = ChunkGeometry(to, rows, columns);
    QORStackPool pool(context);
    ForEachChunk(geometry, rows, columns, [&](uint32_t row, uint32_t column, uint32_t r, uint32_t c) {
      const BufferDescriptor s = SubDescriptor(*source, row, column, columns);
      const BufferDescriptor d = SubDescriptor(*destination, row, column, columns);
      const uint64_t bytes = uint64_t(r) * c * geometry.pixelSize;
      // As with scattering, a mixer needs the present destination pixels in staging before it
      // runs.
      if (Kind() == kQORMixer) Copy(d.data, pool.start, kQORStagingSize, bytes);
      const BufferDescriptor staged = StagingDescriptor(to, d, pool.start);
      PackedDispatch(&s, &staged, r, c, dither, context);
      // Written back only after the inner dispatch has filled the whole chunk.
      Copy(pool.start, d.data, bytes, bytes);
    });
    return;
  }
  // Tested after the alignment steps, so that the kernels get aligned data, and before the native
  // packings, so that an identity converts straight from one packing to the other without a
  // detour. A gamut test can't pass its source on, as its output is a verdict and not a colour.
  if (IsNOP()) {
    if (Kind() == kQORGamutTest)
      FillInside(destination->data, count, to);
    else
      Convert(source->data, destination->data, count, from, to, dither, context);
    return;
  }
  if (!IsNativeInput(from)) {
    const uint32_t normal = NormalizePackingCode(from);
    // The normalised form of the caller's packing is preferred when the transform takes it;
    // otherwise the first native input serves, which must therefore be set.
    const uint32_t staging = IsNativeInput(normal) ? normal : nativeInputs[0];
    const QORChunkGeometry geometry = ChunkGeometry(staging, rows, columns);
    QORStackPool pool(context);
    ForEachChunk(geometry, rows, columns, [&](uint32_t row, uint32_t column, uint32_t r, uint32_t c) {
      const BufferDescriptor s = SubDescriptor(*source, row, column, columns);
      const BufferDescriptor d = SubDescriptor(*destination, row, column, columns);
      // The product can't overflow: a chunk holds at most 8192 pixels, at one byte each.
      Convert(s.data, pool.start, r * c, from, staging, dither, context);
      const BufferDescriptor staged = StagingDescriptor(staging, s, pool.start);
      PackedDispatch(&staged, &d, r, c, dither, context);
    });
    return;
  }
  if (!IsNativeOutput(to)) {
    // The transform writes its first native output to staging, and each chunk is then converted to
    // the caller's packing.
    const uint32_t staging = nativeOutputs[0];
    const QORChunkGeometry geometry = ChunkGeometry(staging, rows, columns);
    QORStackPool pool(context);
    ForEachChunk(geometry, rows, columns, [&](uint32_t row, uint32_t column, uint32_t r, uint32_t c) {
      const BufferDescriptor s = SubDescriptor(*source, row, column, columns);
      const BufferDescriptor d = SubDescriptor(*destination, row, column, columns);
      // For a mixer the conversion also runs the other way first, from the caller's packing to the
      // native one, so that it finds the existing pixels.
      if (Kind() == kQORMixer) Convert(d.data, pool.start, r * c, to, staging, dither, context);
      const BufferDescriptor staged = StagingDescriptor(staging, d, pool.start);
      PackedDispatch(&s, &staged, r, c, dither, context);
      Convert(pool.start, d.data, r * c, staging, to, dither, context);
    });
    return;
  }
  // From here on both sides are packed, aligned and native, and the pixel count is above 0 and
  // fits in 32 bits.
  CheckStackRoom(context, kPixelStackRoom);
  ApplyRect(source, destination, rows, columns);
}

namespace {

// The context's dither phase comes from the engine's apply counter, which advances unless
// the engine's 'RstD' is set. Run under the engine lock.
void TakeDitherPhase(QORGlobals* engine, QORApplyContext& context) {
  QORApplyContext& counter = engine->ApplyContext();
  // The call works with the value before the step: at a counter of 7 it takes phase 7 and leaves 8
  // for the next one.
  context.ditherState = counter.ditherState;
  if (engine->Options().rstd == 0) counter.ditherState = context.ditherState + 1;
}

}  // namespace

// The common path of the entry points that take no option list. With load the transform is loaded
// for the duration of the call; with serialise the transform's own lock is taken if it isn't
// thread-safe.
void QORTransform::RunApply(const BufferDescriptor* source, const BufferDescriptor* destination, uint32_t rows,
                            uint32_t columns, uint8_t dither, bool load, bool serialise) {
  QORGlobals* engine = Owner();
  QORApplyContext context{0, 0, 0, 0};
  // Counter, reference and Load under one hold of the engine lock; the reference keeps the
  // transform alive should another thread release it while the pixels are worked on.
  QORTransformUse use(this, load, [&] { TakeDitherPhase(engine, context); });
  ApplyInUse(source, destination, rows, columns, dither, serialise, &context);
}

// Takes no reference of its own, so the caller must hold a QORTransformUse until this returns.
void QORTransform::ApplyInUse(const BufferDescriptor* source, const BufferDescriptor* destination, uint32_t rows,
                              uint32_t columns, uint8_t dither, bool serialise, QORApplyContext* context) {
  // Reduced to 0 or 1, and switched off for a transform that reports itself as 8-bit.
  const uint8_t effectiveDither = dither != 0 && Is8Bit() == 0 ? 1 : 0;
  // The per-transform lock is taken only after the engine lock is left, so the two are
  // never waited for in the opposite order.
  if (serialise && !IsThreadSafe()) {
    QORCriticalScope scope(TransformLock());
    Apply(source, destination, rows, columns, effectiveDither, context);
  } else {
    Apply(source, destination, rows, columns, effectiveDither, context);
  }
}

// Shares ApplyInUse with RunApply but reads the dither setting from the call's options, which must
// happen inside the engine lock and thus within the first callback.
void QORTransform::ApplyForHost(const BufferDescriptor* source, const BufferDescriptor* destination, uint32_t rows,
                                uint32_t columns, const QOROptionList* list) {
  QORGlobals* engine = Owner();
  const bool empty = rows == 0 || columns == 0;
  uint8_t dither = 0;
  QORApplyContext context{0, 0, 0, 0};
  // The call's options (and the dither reset of 'RstD' with 'dth8'), reference, Load and
  // counter under one hold of the engine lock; Unload and release under it again on every
  // way out. An empty request is still loaded and unloaded.
  QORTransformUse use(
      this, true,
      [&] {
        const QOROptions options = CallOptions(engine, list);
        dither = options.dth8;
        // The reset comes before TakeDitherPhase reads the counter, so such a call runs at phase
        // 1. Whether the counter then advances depends on the engine's own options, not on the
        // call's.
        if (options.rstd && options.dth8) engine->ApplyContext().ditherState = 1;
      },
      [&] {
        if (!empty) TakeDitherPhase(engine, context);
      });
  if (!empty) ApplyInUse(source, destination, rows, columns, dither, true, &context);
}

// Presents the run as one row of count columns, so the descriptor path serves it unchanged.
void QORTransform::ApplyPackedForHost(const void* source, void* destination, uint32_t count, uint32_t sourcePacking,
                                      uint32_t destinationPacking, const QOROptionList* list) {
  const BufferDescriptor s = PackedDescriptor(sourcePacking, source);
  const BufferDescriptor d = PackedDescriptor(destinationPacking, destination);
  ApplyForHost(&s, &d, 1, count, list);
}

// Neither loads nor serialises: the caller must have the transform loaded and keep other threads
// out if it isn't thread-safe.
void QORTransform::ApplyWithContext(const BufferDescriptor* source, const BufferDescriptor* destination,
                                    uint32_t rows, uint32_t columns, uint8_t dither) {
  RunApply(source, destination, rows, columns, dither, false, false);
}

void QORTransform::ApplyBuffer(const void* source, void* destination, uint32_t count, uint32_t sourcePacking,
                               uint32_t destinationPacking, uint8_t dither) {
  if (count == 0) {
    // Still loaded and unloaded, as callers rely on for its side effects on the cache.
    QORTransformUse use(this, true);
    return;
  }
  const BufferDescriptor s = PackedDescriptor(sourcePacking, source);
  const BufferDescriptor d = PackedDescriptor(destinationPacking, destination);
  RunApply(&s, &d, 1, count, dither, true, true);
}

// Unlike ApplyBuffer this doesn't load, so the transform must be loaded beforehand and an empty
// call has no effect at all.
void QORTransform::ApplyPacked(const void* source, void* destination, uint32_t count, uint32_t sourcePacking,
                               uint32_t destinationPacking, uint8_t dither) {
  if (count == 0) return;
  const BufferDescriptor s = PackedDescriptor(sourcePacking, source);
  const BufferDescriptor d = PackedDescriptor(destinationPacking, destination);
  RunApply(&s, &d, 1, count, dither, false, true);
}

// The counterpart of ApplyPacked for two-dimensional requests, with the same need for a loaded
// transform.
void QORTransform::ApplyDescriptors(const BufferDescriptor* source, const BufferDescriptor* destination,
                                    uint32_t rows, uint32_t columns, uint8_t dither) {
  if (rows == 0 || columns == 0) return;
  RunApply(source, destination, rows, columns, dither, false, true);
}

// Loads for the call as ApplyBuffer does, also when the request is empty.
void QORTransform::ApplyGeneralBuffer(const BufferDescriptor* source, const BufferDescriptor* destination,
                                      uint32_t rows, uint32_t columns, uint8_t dither) {
  if (rows == 0 || columns == 0) {
    QORTransformUse use(this, true);
    return;
  }
  RunApply(source, destination, rows, columns, dither, true, true);
}
