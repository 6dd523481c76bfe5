// Transform procedures that make the special transforms and the mixers.
#include "icc/signatures.h"
#include "profile/qor_profile.h"
#include "qor/fourcc.h"
#include "transform/hdr_toning_transform.h"
#include "transform/special_transforms.h"
#include "transform/transform_procs.h"
#include "transform/transform_procs_frame.h"
#include "transform/transform_procs_seams.h"

namespace {


// The spaces of identity and table transforms.
bool IsSimpleSpace(uint32_t space) {
  // The whole signature has to match; both callers turn false into QOR_ERR_USPC.
  switch (space) {
    case FourCC("XYZ "):
    case FourCC("Lab "):
    case FourCC("RGB "):
    case FourCC("GRAY"):
    case FourCC("CMYK"):
    case FourCC("YCbr"):
    case FourCC("3CLR"):
    case FourCC("4CLR"): return true;
    default: return false;
  }
}

// NaN is not an opacity.
bool IsOpacity(double opacity) { return opacity >= 0.0 && opacity <= 1.0; }

// A maker of the engine alone: engine checks, then argument checks, then the lock.
template <class Check, class Make>
uint32_t EngineMaker(QORGlobals* engine, QORTransformRef* out, Check&& check, Make&& make) noexcept {
  // The order settles which error a caller sees: a bad engine is reported before a bad argument.
  // check runs without the engine lock, so it should look only at the arguments. The stated return
  // type lets make return a pointer to a derived transform, as the new expressions below do.
  return OutProcedure(out, [&]() -> QORTransform* {
    ValidateGlobals(engine);
    check();
    // Covers the whole construction, and is not taken when check throws.
    QOREngineLock hold(engine);
    return make();
  });
}

}  // namespace

// Only the engine is checked here; factor goes on as it came, so any limit on it is for
// MakeCompressXYZ to apply.
uint32_t HostMakeCompressXYZ(QORGlobals* engine, QORTransformRef* outTransform, double factor) {
  return EngineMaker(engine, outTransform, [] {}, [&] { return MakeCompressXYZ(engine, factor); });
}

uint32_t MakeExtractChannel(QORGlobals* engine, QORTransformRef* outTransform, uint32_t space, uint32_t channel) {
  return EngineMaker(
      engine, outTransform,
      [&] {
        if (space != kSpaceCMYK) ThrowQORError(QOR_ERR_USPC);
        // One channel, given as a single bit: 4 passes, while 0 and a pair such as 3 are refused.
        if (channel != 1 && channel != 2 && channel != 4 && channel != 8) ThrowQORError(QOR_ERR_PARM);
      },
      [&] { return new (engine) QORExtractCMYK(engine, channel); });
}

uint32_t MakeSubsetChannels(QORGlobals* engine, QORTransformRef* outTransform, uint32_t space, uint32_t mask) {
  return EngineMaker(
      engine, outTransform,
      [&] {
        if (space != kSpaceCMYK) ThrowQORError(QOR_ERR_USPC);
        // Four bits with at least one set and at least one clear: 0 and 15 are refused, while 5
        // passes here although MakeExtractChannel refuses it.
        if (mask < 1 || mask > 14) ThrowQORError(QOR_ERR_PARM);
      },
      [&] { return new (engine) QORSubsetCMYK(engine, mask); });
}

uint32_t MakeSpotMixerXYZ(QORGlobals* engine, QORTransformRef* outTransform, const QORColorXYZ* color, double opacity,
                          void* profile) {
  // Does not go through EngineMaker, because the checked profile pointer is needed again in the
  // making step. The profile is checked first, so a bad handle is reported ahead of a null color.
  return OutProcedure(outTransform, [&] {
    QORProfile* p = ValidateObjectAs<QORProfile>(profile, engine);
    if (color == nullptr || !IsOpacity(opacity)) ThrowQORError(QOR_ERR_PARM);
    QOREngineLock hold(engine);
    return NewSpotMixerXYZ(engine, *color, opacity, p);
  });
}

uint32_t MakeAlphaMixerXYZ(QORGlobals* engine, QORTransformRef* outTransform, const QORColorXYZ* color, double opacity) {
  return EngineMaker(
      engine, outTransform,
      [&] {
        if (color == nullptr || !IsOpacity(opacity)) ThrowQORError(QOR_ERR_PARM);
      },
      [&] { return NewAlphaMixerXYZ(engine, *color, opacity); });
}

// A square size of 8 passes because 8 & 7 is 0; 12 is refused because 12 & 11 is 8. For 0 the
// subtraction wraps to all ones and the result is still 0, so 0 passes.
uint32_t MakeCheckerMixerXYZ(QORGlobals* engine, QORTransformRef* outTransform, uint32_t squareSize, const QORColorXYZ* color1,
                             const QORColorXYZ* color2) {
  return EngineMaker(
      engine, outTransform,
      [&] {
        if (color1 == nullptr || color2 == nullptr) ThrowQORError(QOR_ERR_PARM);
        // 0 or a power of two up to 32: the kernel masks row XOR column with it.
        if (squareSize > 32 || (squareSize & (squareSize - 1)) != 0) ThrowQORError(QOR_ERR_PARM);
      },
      [&] { return NewCheckerMixerXYZ(engine, squareSize, *color1, *color2); });
}

uint32_t MakeTintMixerXYZ(QORGlobals* engine, QORTransformRef* outTransform, const QORTintEntry* table, double opacity) {
  return EngineMaker(
      engine, outTransform,
      [&] {
        // The table comes without a count, so only its address can be checked; the caller has to
        // supply as many entries as NewTintMixerXYZ reads.
        if (table == nullptr || !IsOpacity(opacity)) ThrowQORError(QOR_ERR_PARM);
      },
      [&] { return NewTintMixerXYZ(engine, table, opacity); });
}

uint32_t MakeNOPTransform(QORGlobals* engine, QORTransformRef* outTransform, uint32_t space) {
  return EngineMaker(
      engine, outTransform,
      [&] {
        if (!IsSimpleSpace(space)) ThrowQORError(QOR_ERR_USPC);
      },
      [&] {
        return new (engine) QORNOPTransform(engine, kQORColorTransform, space, space == FourCC("XYZ ") ? 1 : 0);
      });
}

uint32_t MakeNullWhiteXYZ(QORGlobals* engine, QORTransformRef* outTransform) {
  return EngineMaker(engine, outTransform, [] {}, [&] { return new (engine) QORNullWhiteXYZ(engine); });
}

uint32_t HostMakeTableTransform(QORGlobals* engine, QORTransformRef* outTransform, uint32_t space, uint32_t count,
                                uint32_t dataPacking, const void* data, int32_t interpolate) {
  return EngineMaker(
      engine, outTransform,
      [&] {
        // Missing data is reported ahead of an unknown space when both are wrong. dataPacking is
        // not judged here but handed on.
        if (data == nullptr || count == 0) ThrowQORError(QOR_ERR_PARM);
        if (!IsSimpleSpace(space)) ThrowQORError(QOR_ERR_USPC);
      },
      [&] { return MakeTableTransform(engine, space, count, dataPacking, data, interpolate != 0); });
}

uint32_t MakeHDRTransform(QORGlobals* engine, QORTransformRef* outTransform, void* profile, void* destination,
                          uint32_t intent, const QORHDRParameters* parameters, const QOROptionList* list) {
  // Both profiles are checked against the engine before the parameter block is looked at, and the
  // lock is taken only once all three have passed.
  return OutProcedure(outTransform, [&] {
    QORProfile* p = ValidateObjectAs<QORProfile>(profile, engine);
    QORProfile* d = ValidateObjectAs<QORProfile>(destination, engine);
    // The block is read at construction.
    if (parameters == nullptr) ThrowQORError(QOR_ERR_PARM);
    QOREngineLock hold(engine);
    return NewHDRToningTransform(p, d, intent, *parameters, list);
  });
}
