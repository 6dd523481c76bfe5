/*
 * Runs two transforms as one, either chained through an intermediate buffer or as a colour
 * transform followed by a mixer on the same destination. The makers at the end check that the
 * parts connect and leave out identity parts of a chain before building a composite. A composite
 * owns one reference on each part and answers load, validation and capability calls by asking
 * both. Optimize folds the whole composite into one transform where it can, and otherwise
 * optimizes the parts and passes them through the makers again. The matrix queries multiply
 * adjoining 3x3 matrices, so that a chain can present itself as a single block of curves and
 * matrix.
 */
#include "transform/composite_transforms.h"

#include <algorithm>

#include "kernels/packing_codes.h"
#include "qor/fourcc.h"
#include "qor/packing.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_ref.h"
#include "runtime/qor_work_buffers.h"
#include "transform/apply_chunks.h"
#include "transform/optimized_services.h"
#include "transform/special_transforms.h"

namespace {

// Clears the field before dropping the reference, so a second call finds null and does nothing.
// The destructor relies on this when DropReferences has already run.
void Release(QORTransform*& part) noexcept {
  if (part != nullptr) {
    QORTransform* p = part;
    part = nullptr;
    p->UnReference();
  }
}

// Loads both parts or neither: if the second load throws, the first is unloaded again before the
// exception goes on, which keeps the load and unload calls on it balanced.
void LoadBoth(QORTransform* a, QORTransform* b) {
  a->Load();
  try {
    b->Load();
  } catch (...) {
    a->Unload();
    throw;
  }
}

bool IsRGBtoRGB(const QORTransform* t) {
  return t->SourceSpace() == FourCC("RGB ") && t->DestinationSpace() == FourCC("RGB ");
}

}  // namespace

// ---- concatenation

QORConcatTransform::QORConcatTransform(QORGlobals* engine, QORTransform* first, QORTransform* second)
    : QORTransform(engine, nullptr, second->Kind(), first->SourceSpace(), second->DestinationSpace(),
                   first->SourceIsXYZ(), second->DestinationIsXYZ(),
                   first->Is8Bit() != 0 || second->Is8Bit() != 0 ? 1 : 0),
      first_(first),
      second_(second) {
  // The chain reads what the first part reads and writes what the second part writes, so its
  // native packings come from the two outer ends.
  for (int i = 0; i < 3; ++i) nativeInputs[i] = first->nativeInputs[i];
  for (int i = 0; i < 2; ++i) nativeOutputs[i] = second->nativeOutputs[i];
  first->Reference();
  second->Reference();
}

QORConcatTransform::~QORConcatTransform() {
  Release(first_);
  Release(second_);
}

void QORConcatTransform::Validate(QORGlobals* engine) {
  ValidateOwner(static_cast<QORPooled*>(first_), engine);
  ValidateOwner(static_cast<QORPooled*>(second_), engine);
}

void QORConcatTransform::DropReferences() {
  Release(first_);
  Release(second_);
}

void QORConcatTransform::OnLoad() { LoadBoth(first_, second_); }

void QORConcatTransform::OnUnload() {
  first_->Unload();
  second_->Unload();
}

uint32_t QORConcatTransform::SourceChannels() { return first_->SourceChannels(); }

void QORConcatTransform::Apply(const BufferDescriptor* source, const BufferDescriptor* destination, uint32_t rows,
                               uint32_t columns, uint8_t dither, QORApplyContext* context) {
  CheckStackRoom(context, 0);
  const uint32_t intermediate = first_->nativeOutputs[0];
  const int32_t size = BytesPerPixel(intermediate);
  // Working in place needs a packed destination whose pixels are as large as the intermediate
  // ones, for example 8 bytes each. The second part then reads and writes the same memory. A mixer
  // is excluded because it combines with pixels already in the destination, which the intermediate
  // would have overwritten.
  if (destination->packing != 0 && size > 0 && size == BytesPerPixel(destination->packing) &&
      second_->Kind() != kQORMixer) {
    // The intermediate pixels fit the destination: work there.
    const BufferDescriptor inPlace = StagingDescriptor(intermediate, *destination, destination->data);
    first_->Apply(source, &inPlace, rows, columns, dither, context);
    second_->Apply(&inPlace, destination, rows, columns, dither, context);
    return;
  }
  // Otherwise the area is cut into chunks whose intermediate pixels are staged in the stack pool.
  const QORChunkGeometry geometry = ChunkGeometry(intermediate, rows, columns);
  QORStackPool pool(context);
  ForEachChunk(geometry, rows, columns, [&](uint32_t row, uint32_t column, uint32_t r, uint32_t c) {
    BufferDescriptor from, to;
    OffsetBufferDescriptor(from, *source, row, column, columns);
    OffsetBufferDescriptor(to, *destination, row, column, columns);
    // Every chunk is staged at the same pool start, so both parts must finish one chunk before the
    // next one overwrites it.
    const BufferDescriptor staged = StagingDescriptor(intermediate, to, pool.start);
    first_->Apply(&from, &staged, r, c, dither, context);
    second_->Apply(&staged, &to, r, c, dither, context);
  });
}

bool QORConcatTransform::IsSampleable() { return first_->IsSampleable() && second_->IsSampleable(); }

bool QORConcatTransform::IsOverRange() { return first_->IsOverRange() || second_->IsOverRange(); }

// A chain is worth optimizing when it can be folded as a whole or when either part can improve on
// its own. Optimize repeats the folding test, so the two conditions have to stay in step.
bool QORConcatTransform::CanOptimize() {
  return (first_->IsSampleable() && IsOptimizable(this)) || first_->CanOptimize() || second_->CanOptimize();
}

// The caller gets a reference of its own on every path. When there is nothing to gain, that is an
// extra reference on this same object.
QORTransform* QORConcatTransform::Optimize(uint8_t level) {
  if (!CanOptimize()) {
    Reference();
    return this;
  }
  const bool firstOver = first_->IsOverRange();
  const bool secondOver = second_->IsOverRange();
  // Folding the whole chain is limited to parts that both stay in range.
  if (first_->IsSampleable() && IsOptimizable(this) && !firstOver && !secondOver)
    return NewOptimizedTransform(this, level);
  // An over-range RGB part feeding an in-range RGB part gets a dedicated combination. A null
  // result is no error and falls through to optimizing the parts separately.
  if (firstOver && !secondOver && IsRGBtoRGB(first_) && IsRGBtoRGB(second_)) {
    QORTransform* floatConcat = NewOptimizedRGBtoRGBOverRangeConcat(Owner(), first_, second_, level);
    if (floatConcat != nullptr) return floatConcat;
  }
  // Optimize returns a reference, which the QORRef drops at the end. The maker takes its own, and
  // it may return just one part if the other has become an identity.
  QORRef<QORTransform> a(first_->Optimize(level));
  QORRef<QORTransform> b(second_->Optimize(level));
  return MakeConcatTransform(a.Get(), b.Get());
}

namespace {

// Combined 3x3 matrix of applying a first, then b: b x a, row by row. False when an entry
// leaves [-32767, 32767].
bool Combine(const int64_t a[9], const int64_t b[9], int64_t half, int shift, int16_t out[9]) {
  // Row i of b times column j of a gives the entry for a pixel that meets a first. Swapping the
  // arguments would give a different transform.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      int64_t sum = 0;
      for (int k = 0; k < 3; ++k) sum += b[i * 3 + k] * a[k * 3 + j];
      // Adding half before the shift rounds to nearest. With half 4096 and shift 13, 8192 x 8192 =
      // 67108864 comes back as 8192, so 8192 acts as 1.0 in that scale.
      const int64_t v = (sum + half) >> shift;
      // The result must fit int16_t with a symmetric range, so -32768 is refused too. Entries
      // written before the failure stay in out.
      if (v < -32767 || v > 32767) return false;
      out[i * 3 + j] = static_cast<int16_t>(v);
    }
  return true;
}

template <class T>
void Widen(const T (&m)[9], int64_t out[9]) {
  for (int i = 0; i < 9; ++i) out[i] = m[i];
}

}  // namespace

bool QORConcatTransform::GetMatrixCurves(QORMatrixCurvesBlock* block) {
  int32_t first[9];
  // The second part fills the block with its matrix and curves, then the first part's matrix is
  // multiplied in ahead of them. The block's contents count only when the result is true, since it
  // may be filled before a later step fails.
  if (!first_->GetMatrix(first) || !second_->GetMatrixCurves(block)) return false;
  int64_t a[9], b[9];
  for (int i = 0; i < 9; ++i) a[i] = first[i];
  Widen(block->matrix, b);
  int16_t combined[9];
  // The shift of 16 removes the scale of the 32-bit matrix: an entry of 65536 acts as 1.0, so
  // 65536 x 16384 gives 16384 again.
  if (!Combine(a, b, 32768, 16, combined)) return false;
  std::copy(combined, combined + 9, block->matrix);
  return true;
}

bool QORConcatTransform::GetCurvesMatrix(QORCurvesMatrixBlock* block) {
  int32_t second[9];
  // The mirror case: the block comes from the first part, so its matrix is the one applied first
  // and the second part's plain matrix follows.
  if (!first_->GetCurvesMatrix(block) || !second_->GetMatrix(second)) return false;
  int64_t a[9], b[9];
  Widen(block->matrix, a);
  for (int i = 0; i < 9; ++i) b[i] = second[i];
  int16_t combined[9];
  if (!Combine(a, b, 32768, 16, combined)) return false;
  std::copy(combined, combined + 9, block->matrix);
  return true;
}

bool QORConcatTransform::GetCurvesMatrixCurves(QORCurvesMatrixCurvesBlock* block) {
  QORCurvesMatrixBlock in;
  QORMatrixCurvesBlock out;
  // Input curves come from the first part and output curves from the second. The two matrices
  // between them become one, which works because no curve lies between them.
  if (!first_->GetCurvesMatrix(&in) || !second_->GetMatrixCurves(&out)) return false;
  int64_t a[9], b[9];
  Widen(in.matrix, a);
  Widen(out.matrix, b);
  if (!Combine(a, b, 4096, 13, block->matrix)) return false;
  std::copy(&in.inputCurves[0][0], &in.inputCurves[0][0] + 3 * 256, &block->inputCurves[0][0]);
  for (int c = 0; c < 3; ++c)
    for (int j = 0; j < 4097; ++j) {
      block->outputCurves[c][j] = out.outputCurves[c][j];
      // Multiplying by 257 spreads an 8-bit value over 16 bits: 255 becomes 65535 and 128 becomes
      // 32896.
      block->outputCurves16[c][j] = static_cast<uint16_t>(out.outputCurves[c][j] * 257);
    }
  return true;
}

bool QORConcatTransform::HasLoadableData() { return first_->HasLoadableData() || second_->HasLoadableData(); }

// One part that is not thread-safe makes the whole chain unsafe to share, while a single part with
// loadable data is enough for HasLoadableData.
bool QORConcatTransform::IsThreadSafe() { return first_->IsThreadSafe() && second_->IsThreadSafe(); }

// ---- merge

QORMergedTransform::QORMergedTransform(QORGlobals* engine, QORTransform* colour, QORTransform* mixer,
                                       bool sameSource)
    : QORTransform(engine, nullptr, colour->Kind(), colour->SourceSpace(), colour->DestinationSpace(),
                   colour->SourceIsXYZ(), colour->DestinationIsXYZ(),
                   colour->Is8Bit() != 0 || mixer->Is8Bit() != 0 ? 1 : 0),
      colour_(colour),
      mixer_(mixer),
      sameSource_(sameSource ? 1 : 0) {
  // The colour part sets the native packings, as it reads the main source pixels and writes the
  // destination first.
  for (int i = 0; i < 3; ++i) nativeInputs[i] = colour->nativeInputs[i];
  for (int i = 0; i < 2; ++i) nativeOutputs[i] = colour->nativeOutputs[i];
  colour->Reference();
  mixer->Reference();
}

QORMergedTransform::~QORMergedTransform() {
  Release(colour_);
  Release(mixer_);
}

void QORMergedTransform::Validate(QORGlobals* engine) {
  ValidateOwner(static_cast<QORPooled*>(colour_), engine);
  ValidateOwner(static_cast<QORPooled*>(mixer_), engine);
}

void QORMergedTransform::DropReferences() {
  Release(colour_);
  Release(mixer_);
}

void QORMergedTransform::OnLoad() { LoadBoth(colour_, mixer_); }

void QORMergedTransform::OnUnload() {
  colour_->Unload();
  mixer_->Unload();
}

// A separate mask adds one channel: a four-channel colour part then needs a five-channel source.
uint32_t QORMergedTransform::SourceChannels() { return colour_->SourceChannels() + (sameSource_ != 0 ? 0 : 1); }

void QORMergedTransform::Apply(const BufferDescriptor* source, const BufferDescriptor* destination, uint32_t rows,
                               uint32_t columns, uint8_t dither, QORApplyContext* context) {
  CheckStackRoom(context, 0);
  if (sameSource_ != 0) {
    // The colour part must run first, because the mixer works on the pixels it leaves in the
    // destination.
    colour_->Apply(source, destination, rows, columns, dither, context);
    mixer_->Apply(source, destination, rows, columns, dither, context);
    return;
  }
  // The mask is the source's last plane; a descriptor carries at most 15 planes.
  if (source->packing != 0 || source->channels == 0 || source->channels > QOR_MAX_BUFFER_PLANES)
    ThrowQORError(QOR_ERR_UPAC);
  // Only the source's own planes are read: a host need not provide the unused ones.
  BufferDescriptor colourSource;
  OffsetBufferDescriptor(colourSource, *source, 0, 0, columns);
  colourSource.reserved = source->reserved;
  // One channel fewer hides the mask from the colour part. With five planes it sees planes 0 to 3,
  // and planes[4] becomes the mask.
  colourSource.channels = source->channels - 1;
  colour_->Apply(&colourSource, destination, rows, columns, dither, context);
  BufferDescriptor mask = colourSource;
  mask.space = FourCC("GRAY");
  mask.channels = 1;
  // The mask keeps just the flags that describe how samples are stored; the source's other flags
  // are not passed on.
  mask.flags = source->flags & (QOR_BUFFER_FULL_RANGE_16 | QOR_BUFFER_BYTE_SWAPPED);
  mask.planes[0] = source->planes[source->channels - 1];
  mixer_->Apply(&mask, destination, rows, columns, dither, context);
}

bool QORMergedTransform::IsSampleable() { return colour_->IsSampleable() && mixer_->IsSampleable(); }

// Folding into one transform needs a shared source. With a separate mask plane, only the parts can
// be optimized.
bool QORMergedTransform::CanOptimize() {
  return (sameSource_ != 0 && IsSampleable() && IsOptimizable(this)) || colour_->CanOptimize() ||
         mixer_->CanOptimize();
}

QORTransform* QORMergedTransform::Optimize(uint8_t level) {
  if (!CanOptimize()) {
    Reference();
    return this;
  }
  if (sameSource_ != 0 && IsSampleable() && IsOptimizable(this)) return NewOptimizedTransform(this, level);
  QORRef<QORTransform> a(colour_->Optimize(level));
  QORRef<QORTransform> b(mixer_->Optimize(level));
  return MakeMergedTransform(a.Get(), b.Get(), sameSource_ != 0);
}

bool QORMergedTransform::HasLoadableData() { return colour_->HasLoadableData() || mixer_->HasLoadableData(); }

bool QORMergedTransform::IsThreadSafe() { return colour_->IsThreadSafe() && mixer_->IsThreadSafe(); }

// ---- gray inverter

QORInvertGrayTransform::QORInvertGrayTransform(QORGlobals* engine)
    : QORTransform(engine, nullptr, 0, FourCC("GRAY"), FourCC("GRAY"), 0, 0, 0) {}

// Inverts on the 15-bit+1 scale, so 0 becomes 32768 and 8192 becomes 24576.
void QORInvertGrayTransform::ApplyPixelsKernel(const void* source, void* destination, uint32_t count, uint32_t,
                                               uint32_t) {
  const uint16_t* s = static_cast<const uint16_t*>(source);
  uint16_t* d = static_cast<uint16_t*>(destination);
  for (uint32_t i = 0; i < count; ++i) {
    const uint16_t v = s[i];
    // A value with the top bit set counts as 32768, so 40000 gives 0 and the subtraction cannot go
    // below zero.
    d[i] = static_cast<uint16_t>(32768 - ((v & 0x8000) != 0 ? 32768 : v));
  }
}

// ---- makers

QORTransform* MakeConcatTransform(QORTransform* first, QORTransform* second) {
  // A mixer cannot lead a chain, and the joint must agree both in colour space and in whether it
  // is XYZ.
  if (first->Kind() == kQORMixer || first->DestinationSpace() != second->SourceSpace() ||
      first->DestinationIsXYZ() != second->SourceIsXYZ())
    ThrowQORError(QOR_ERR_BCAT);
  QORGlobals* engine = first->Owner();
  // An identity first part is dropped, except a gamut test, whose kind says its output is not
  // plain colour. The caller receives a new reference on the second part.
  if (first->IsNOP() && first->Kind() != kQORGamutTest) {
    second->Reference();
    return second;
  }
  // For a plain colour transform the first part alone is enough. An identity of another kind, such
  // as a gamut test, must keep that kind, so a new identity with the first part's source space
  // replaces the chain.
  if (second->IsNOP()) {
    if (second->Kind() != kQORColorTransform)
      return new (engine) QORNOPTransform(engine, second->Kind(), first->SourceSpace(), first->SourceIsXYZ());
    first->Reference();
    return first;
  }
  return new (engine) QORConcatTransform(engine, first, second);
}

QORTransform* MakeMergedTransform(QORTransform* colour, QORTransform* mixer, bool sameSource) {
  // The mixer must write the same destination space as the colour part. Its source is either the
  // colour part's source or, with a separate mask, gray.
  if (mixer->Kind() != kQORMixer || colour->DestinationSpace() != mixer->DestinationSpace() ||
      colour->DestinationIsXYZ() != mixer->DestinationIsXYZ())
    ThrowQORError(QOR_ERR_BMRG);
  if (sameSource) {
    if (colour->SourceSpace() != mixer->SourceSpace() || colour->SourceIsXYZ() != mixer->SourceIsXYZ())
      ThrowQORError(QOR_ERR_BMRG);
  } else if (mixer->SourceSpace() != FourCC("GRAY")) {
    ThrowQORError(QOR_ERR_BMRG);
  }
  QORGlobals* engine = colour->Owner();
  return new (engine) QORMergedTransform(engine, colour, mixer, sameSource);
}
