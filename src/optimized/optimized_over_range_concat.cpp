/*
 * Runs a two-part concatenation over float input with 8-bit output, switching path whenever the
 * pixels enter or leave the 8-bit range. HoldTransforms builds the exact join first and derives
 * the fast transform from it, so both describe the same conversion. It must succeed before
 * loading, pixel or shader calls, which all go straight to the held transforms. Pixel calls keep
 * their working state in locals, so they can overlap on several threads.
 */
#include "optimized/optimized_over_range_concat.h"

#include "optimized/optimized_over_range_runs.h"
#include "platform/critical_section.h"
#include "qor/fourcc.h"
#include "qor/packing.h"
#include "runtime/qor_apply_context.h"
#include "runtime/qor_ref.h"
#include "transform/composite_transforms.h"
#include "transform/optimized_services.h"

namespace {

// The descriptor's data pointer is not const, so the cast is needed even for a source. All other
// fields stay zero.
BufferDescriptor PackedAt(uint32_t packing, const void* data) {
  BufferDescriptor d{};
  d.packing = packing;
  d.data = const_cast<void*>(data);
  return d;
}

}  // namespace

QOROptimizedRGBtoRGBOverRangeConcat::QOROptimizedRGBtoRGBOverRangeConcat(QORGlobals* engine)
    : QORTransform(engine, nullptr, kQORColorTransform, FourCC("RGB "), FourCC("RGB "), 0, 0, 1),
      toRGB8_(KernelTable().ConvertFloatRGBToRGB8) {
  nativeInputs[0] = QORPacking_fRGB;
  nativeOutputs[0] = QORPacking_prgb;
}

QOROptimizedRGBtoRGBOverRangeConcat::~QOROptimizedRGBtoRGBOverRangeConcat() {
  exact_.Drop();
  fast_.Drop();
}

// The optimized parts are referenced here only until the function returns, while the join and its
// fast form are adopted by the holders. The loads at the end belong to the holder itself and last
// until Drop.
void QOROptimizedRGBtoRGBOverRangeConcat::HoldTransforms(QORTransform* first, QORTransform* second, uint8_t level) {
  QORRef<QORTransform> a(first->Optimize(level));
  QORRef<QORTransform> b(second->Optimize(level));
  exact_.Hold(MakeConcatTransform(a.Get(), b.Get()));
  fast_.Hold(NewOptimizedTransform(exact_.Get(), level));
  exact_.Load();
  fast_.Load();
}

void QOROptimizedRGBtoRGBOverRangeConcat::DropReferences() {
  exact_.Drop();
  fast_.Drop();
}

// Calls through the arrow, bypassing the holders' loaded bit: these loads come on top of those
// from HoldTransforms and are matched by OnUnload, not by Drop.
void QOROptimizedRGBtoRGBOverRangeConcat::OnLoad() {
  exact_->Load();
  try {
    // If this load fails the first is undone, so a failed OnLoad leaves both load counts as they
    // were.
    fast_->Load();
  } catch (...) {
    exact_->Unload();
    throw;
  }
}

void QOROptimizedRGBtoRGBOverRangeConcat::OnUnload() {
  exact_->Unload();
  fast_->Unload();
}

void QOROptimizedRGBtoRGBOverRangeConcat::ApplyPixelsKernel(const void* source, void* destination, uint32_t count,
                                                            uint32_t, uint32_t) {
  const auto* s = static_cast<const uint8_t*>(source);
  auto* d = static_cast<uint8_t*>(destination);
  // One run is enough: the fast transform writes 'prgb' straight to the destination, so only its
  // input is staged.
  QOROverRangeStaging staging(Owner(), kOverRangeRunPixels * kRGB8Bytes);
  uint8_t* run = staging.Get();
  // Pixels run outside the engine lock, perhaps on several threads at once: the engine's
  // shared context is not ours to hand down. Dither is off, so the state is never read.
  QORApplyContext context{0, 0, 0, 0};
  QORTransform* exact = exact_.Get();
  while (count > 0) {
    uint32_t n = CountOutOfRange(s, count);
    if (n > 0) {
      const BufferDescriptor from = PackedAt(QORPacking_fRGB, s);
      const BufferDescriptor to = PackedAt(QORPacking_prgb, d);
      // Apply is called directly in order to pass the local context, so this code must do the
      // locking itself. A transform that is not thread-safe runs under its own lock, held for this
      // one run only.
      if (exact->IsThreadSafe()) {
        exact->Apply(&from, &to, n, 1, 0, &context);
      } else {
        QORCriticalScope serialised(exact->TransformLock());
        exact->Apply(&from, &to, n, 1, 0, &context);
      }
      // The two pointers advance by different pixel sizes, float on the source side and 8-bit on
      // the destination side.
      s += uint64_t(n) * kFloatRGBBytes;
      d += uint64_t(n) * kRGB8Bytes;
      count -= n;
    }
    // The cap matches the staging buffer, so a long in-range stretch is converted over several
    // passes.
    n = CountInRange(s, count, kOverRangeRunPixels);
    if (n > 0) {
      toRGB8_(s, run, n);
      fast_->ApplyPixels(run, d, n, QORPacking_prgb, QORPacking_prgb);
      s += uint64_t(n) * kFloatRGBBytes;
      d += uint64_t(n) * kRGB8Bytes;
      count -= n;
    }
  }
}

// This and the five methods below forward to the same transform, so the name, source and parameter
// indices always agree. The split by range exists only in the pixel kernel above.
void QOROptimizedRGBtoRGBOverRangeConcat::ShaderFunctionName(uint32_t language, uint32_t serial, char* name,
                                                             uint32_t capacity, uint8_t option1, uint8_t option2) {
  fast_->ShaderFunctionName(language, serial, name, capacity, option1, option2);
}
uint32_t QOROptimizedRGBtoRGBOverRangeConcat::ShaderFamily(uint32_t language) { return fast_->ShaderFamily(language); }
void QOROptimizedRGBtoRGBOverRangeConcat::ShaderSource(uint32_t language, const char* name, QORString** outText,
                                                       uint32_t* outCount) {
  fast_->ShaderSource(language, name, outText, outCount);
}
uint32_t QOROptimizedRGBtoRGBOverRangeConcat::ShaderParameterCount(uint32_t language) {
  return fast_->ShaderParameterCount(language);
}
uint32_t QOROptimizedRGBtoRGBOverRangeConcat::ShaderParameterSize(uint32_t language, uint32_t index) {
  return fast_->ShaderParameterSize(language, index);
}
void QOROptimizedRGBtoRGBOverRangeConcat::ShaderParameterData(uint32_t language, const char* name, uint32_t index,
                                                              QORShaderParameterDesc* desc) {
  fast_->ShaderParameterData(language, name, index, desc);
}

QORTransform* NewOptimizedRGBtoRGBOverRangeConcat(QORGlobals* engine, QORTransform* first, QORTransform* second,
                                                  uint8_t level) {
  // A failure destroys the half-built holder, which releases exactly what it already holds.
  QORRef<QOROptimizedRGBtoRGBOverRangeConcat> t(new (engine) QOROptimizedRGBtoRGBOverRangeConcat(engine));
  t->HoldTransforms(first, second, level);
  // Hands the single reference to the caller; until here the local reference owns the holder.
  return t.Release();
}
