// Transform procedures that build transforms from profiles, apply, combine, optimize and
// describe them.
#include "transform/transform_procs.h"

#include "kernels/packing_codes.h"
#include "profile/qor_profile.h"
#include "qor/fourcc.h"
#include "qor/packing.h"
#include "transform/composite_transforms.h"
#include "transform/construction.h"
#include "transform/engine_list.h"
#include "transform/transform_procs_frame.h"
#include "transform/transform_procs_seams.h"
#include "transform/wrapper_transforms.h"

namespace {

QORProfile* ValidateProfileArgument(const void* handle, QORGlobals* engine) {
  return ValidateObjectAs<QORProfile>(handle, engine);
}

// The engine kind and CMM of the options, as the engine list admits them.
void EngineChoice(QORGlobals* engine, const QOROptions& options, uint32_t& kind, uint32_t& cmm) {
  kind = options.cms;
  cmm = options.cmm;
  ValidateEngineChoice(engine, kind, cmm);
}

// Keeps three bits, so the result is 0 to 7 whatever else the header field holds.
uint32_t HeaderIntent(QORProfile* profile) { return profile->Header().intent & 7; }

}  // namespace

uint32_t MakeColorTransform(QORGlobals* engine, QORTransformRef* outTransform, void* source, void* destination,
                            uint32_t intentWord, const QOROptionList* list) {
  // The return type is spelled out because the returns below come from different calls, and a
  // lambda without it needs them to agree on one type.
  return OutProcedure(outTransform, [&]() -> QORTransform* {
    QORProfile* s = ValidateProfileArgument(source, engine);
    QORProfile* d = destination != nullptr ? ValidateProfileArgument(destination, engine) : nullptr;
    // Held to the end of the lambda, so reading the options, building and wrapping happen under
    // one lock.
    QOREngineLock hold(engine);
    const QOROptions options = CallOptions(engine, list);
    // Bit 0x8000 says that bits 8 to 10 carry a separate destination intent; without it the low
    // three bits serve both ends.
    const bool split = (intentWord & 0x8000u) != 0;
    uint32_t si = intentWord & 7;
    uint32_t di = split ? (intentWord >> 8) & 7 : si;
    // Intent 4 asks for the one in the profile's own header. It is resolved here so that the
    // choice of compensation and the rebuilt word see the real intent.
    if (si == 4) si = HeaderIntent(s);
    // Without a destination its intent of 4 is the source's, as construction takes it.
    if (split && di == 4) di = HeaderIntent(d != nullptr ? d : s);
    // Puts the resolved intents back in the layout they came in. For 0x8401 with a destination
    // header intent of 0, si is 1 and di is 0, which gives 0x8001.
    const uint32_t word = split ? (((di | 0x80u) << 8) | si) : si;
    // Compensation follows the source intent alone: with 3 it is off whatever the option or the
    // destination intent says.
    const uint8_t compensation = si == 3 ? 0 : options.kptc;
    uint32_t kind = 0, cmm = 0;
    EngineChoice(engine, options, kind, cmm);
    // The reference holder drops the transform if the wrapper call below throws. On the plain path
    // Release passes that reference on to the caller.
    QORRef<QORTransform> t(
        MakeTransformFromProfiles(s, d, word, compensation, options.flags, kind, cmm, kQORColorTransform));
    // With setE on, the result is a wrapper that also receives the inputs of the build. An
    // identity is returned bare. The closing 0 marks a colour transform; the gamut test passes 1.
    if (options.setE && !t->IsNOP()) return MakeBinaryWrapper(t.Get(), s, d, word, compensation, options.flags, kind, cmm, 0);
    return t.Release();
  });
}

uint32_t MakeGamutTest(QORGlobals* engine, QORTransformRef* outTransform, void* source, void* destination, uint32_t intent,
                       const QOROptionList* list) {
  return OutProcedure(outTransform, [&]() -> QORTransform* {
    QORProfile* s = ValidateProfileArgument(source, engine);
    // Unlike in MakeColorTransform, a null destination is not let through as absent but goes to
    // validation like any handle.
    QORProfile* d = ValidateProfileArgument(destination, engine);
    QOREngineLock hold(engine);
    const QOROptions options = CallOptions(engine, list);
    // One plain intent serves both ends here; there is no split form to unpack.
    if (intent == 4) intent = HeaderIntent(s);
    const uint8_t compensation = intent == 3 ? 0 : options.kptc;
    uint32_t kind = 0, cmm = 0;
    EngineChoice(engine, options, kind, cmm);
    // Starts from the probe flags and takes only kprs from the caller's options, so their other
    // flags do not affect a gamut test. The wrapper gets this same set.
    QORTransformFlags flags = kQORProbeFlags;
    flags.kprs = options.flags.kprs;
    QORRef<QORTransform> t(MakeTransformFromProfiles(s, d, intent, compensation, flags, kind, cmm, kQORGamutTest));
    if (options.setE && !t->IsNOP()) return MakeBinaryWrapper(t.Get(), s, d, intent, compensation, flags, kind, cmm, 1);
    return t.Release();
  });
}

uint32_t LoadTransform(QORGlobals* engine, void* transform) {
  // The second callable is where procedures with outputs zero them; with nothing to hand back it
  // is empty.
  return Procedure(
      [&] {
        QORTransform* t = ValidateTransform(transform, engine);
        QOREngineLock hold(engine);
        t->Load();
      },
      [] {});
}

uint32_t UnloadTransform(QORGlobals* engine, void* transform) {
  return Procedure(
      [&] {
        QORTransform* t = ValidateTransform(transform, engine);
        QOREngineLock hold(engine);
        t->Unload();
      },
      [] {});
}

uint32_t TransformColorSpaces(QORGlobals* engine, void* transform, uint32_t* outSource, uint32_t* outDestination) {
  // Either output may be left out, but a call asking for neither is refused before the handle is
  // looked at.
  if (outSource == nullptr && outDestination == nullptr) return QOR_ERR_PARM;
  return Procedure(
      [&] {
        QORTransform* t = ValidateTransform(transform, engine);
        QOREngineLock hold(engine);
        if (outSource != nullptr) *outSource = t->SourceSpace();
        if (outDestination != nullptr) *outDestination = t->DestinationSpace();
      },
      [&] {
        if (outSource != nullptr) *outSource = 0;
        if (outDestination != nullptr) *outDestination = 0;
      });
}

uint32_t TransformComponents(QORGlobals* engine, void* transform, uint32_t* outSource, uint32_t* outDestination) {
  if (outSource == nullptr && outDestination == nullptr) return QOR_ERR_PARM;
  return Procedure(
      [&] {
        QORTransform* t = ValidateTransform(transform, engine);
        QOREngineLock hold(engine);
        // Both counts are fetched before either is stored, so a throw from the second call cannot
        // leave one output written and the other not.
        const uint32_t s = t->SourceChannels();
        const uint32_t d = t->DestinationChannels();
        if (outSource != nullptr) *outSource = s;
        if (outDestination != nullptr) *outDestination = d;
      },
      [&] {
        if (outSource != nullptr) *outSource = 0;
        if (outDestination != nullptr) *outDestination = 0;
      });
}

uint32_t ApplyTransform(QORGlobals* engine, void* transform, const void* source, void* destination, uint32_t count,
                        uint32_t sourcePacking, uint32_t destinationPacking, const QOROptionList* list) {
  return Procedure(
      [&] {
        // No engine lock is taken here, unlike in the procedures above, so a long run of pixels
        // does not start with this function holding it.
        QORTransform* t = ValidateTransform(transform, engine);
        // A null source is accepted only with the packing that says there is none, as for a
        // transform that generates its pixels. The pointers are checked even when count is 0.
        if (destination == nullptr || (source == nullptr && sourcePacking != QORPacking_null))
          ThrowQORError(QOR_ERR_PARM);
        t->ApplyPackedForHost(source, destination, count, sourcePacking, destinationPacking, list);
      },
      [] {});
}

uint32_t ApplyGeneral(QORGlobals* engine, void* transform, const BufferDescriptor* source,
                      const BufferDescriptor* destination, uint32_t rows, uint32_t columns,
                      const QOROptionList* list) {
  return Procedure(
      [&] {
        QORTransform* t = ValidateTransform(transform, engine);
        // Must come before the alignment checks, which dereference both descriptors. Those in turn
        // run on both ends before any pixel is written.
        if (source == nullptr || destination == nullptr) ThrowQORError(QOR_ERR_PARM);
        CheckDescriptorAlignment(*source);
        CheckDescriptorAlignment(*destination);
        t->ApplyForHost(source, destination, rows, columns, list);
      },
      [] {});
}

uint32_t ConcatTransforms(QORGlobals* engine, QORTransformRef* outTransform, void* first, void* second) {
  return OutProcedure(outTransform, [&] {
    QORTransform* a = ValidateTransform(first, engine);
    QORTransform* b = ValidateTransform(second, engine);
    QOREngineLock hold(engine);
    // The order matters: first is passed as the earlier stage and second as the later one.
    return MakeConcatTransform(a, b);
  });
}

uint32_t MergeTransforms(QORGlobals* engine, QORTransformRef* outTransform, void* colorTransform, void* mixer,
                         int32_t sameSource) {
  return OutProcedure(outTransform, [&] {
    QORTransform* c = ValidateTransform(colorTransform, engine);
    QORTransform* m = ValidateTransform(mixer, engine);
    QOREngineLock hold(engine);
    // Any nonzero sameSource counts as true.
    return MakeMergedTransform(c, m, sameSource != 0);
  });
}

uint32_t OptimizeTransform(QORGlobals* engine, QORTransformRef* outTransform, void* transform, const QOROptionList* list) {
  return OutProcedure(outTransform, [&]() -> QORTransform* {
    QORTransform* t = ValidateTransform(transform, engine);
    QOREngineLock hold(engine);
    const QOROptions options = CallOptions(engine, list);
    // Optimizing knows two levels here: an optL of 99 gives 0, and 100 or more gives 1.
    const uint8_t level = options.optL >= 100 ? 1 : 0;
    // The input itself is returned with a reference added, so the caller can release the result
    // like a newly made one. setE has no effect on this path.
    if (!t->CanOptimize()) return Referenced(t);
    QORRef<QORTransform> optimized(t->Optimize(level));
    // The wrapper is given the original transform and the level along with the optimized one; the
    // local reference to the latter is dropped on return.
    if (options.setE) return MakeOptimizedWrapper(optimized.Get(), t, level);
    return optimized.Release();
  });
}

uint32_t QueryTransform(QORGlobals* engine, void* transform, uint32_t selector, uint32_t* outValue) {
  if (outValue == nullptr) return QOR_ERR_PARM;
  return Procedure(
      [&] {
        QORTransform* t = ValidateTransform(transform, engine);
        // 'ldam' is the one selector answered. The output is written as the last step, so a failed
        // query leaves it as it was.
        if (selector != FourCC("ldam")) ThrowQORError(QOR_ERR_UQRY);
        QOREngineLock hold(engine);
        *outValue = t->HasLoadableData() ? 1 : 0;
      },
      [] {});
}
