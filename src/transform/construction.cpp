/*
 * Turns a source profile, an optional destination, rendering intents and options into a transform.
 * MakeTransformFromProfiles settles the intents and options, then chooses between an identity, a
 * gamut test, a direct pair and a chain through Lab. MakePairTransform adds inverters for inverted
 * gray profiles around what MakeCMMTransform builds, and MakeCMMTransform tries an external CMM
 * before the built-in engine. If a CMM that was to compensate for black fails, control goes back
 * to MakeTransformFromProfiles with engine 0. The probe functions push a few pixels through such
 * transforms to learn how a profile behaves.
 */
#include "transform/construction.h"

#include "icc/signatures.h"
#include "profile/builtin_profiles.h"
#include "profile/profile_query_probes.h"
#include "profile/qor_profile.h"
#include "qor/fourcc.h"
#include "qor/packing.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "transform/composite_transforms.h"
#include "transform/construction_services.h"
#include "transform/engine/engine_builder.h"
#include "transform/engine/profile_steps.h"
#include "transform/special_transforms.h"

namespace {


uint32_t MajorVersion(QORProfile* profile) { return profile->Header().version >> 24; }

// The intent word of one intent per side: the single intent when both are equal.
uint32_t NormalizedIntentWord(uint32_t s, uint32_t d) { return s == d ? s : ((d | 0x80u) << 8) | s; }

// Perceptual and saturation tables of version 4 profiles render to the reference medium,
// whose black is L* 3.14. A matrix/TRC or gray TRC chain has no rendering of its own: its
// black is its own (0), as is that of a table the intent only falls back to.
bool RendersToReferenceMedium(QORProfile* profile, uint32_t direction, uint32_t intent, uint8_t fppf) {
  uint32_t tag = 0;
  try {
    tag = SelectTransformTag(profile, direction, intent, fppf);
  } catch (const QORException& e) {
    RethrowIfResourceError(e);
    return false;  // no tag the engine could use; the builder refuses the profile itself
  }
  // Splits the signature into its first three characters and its digit, so A2B0 and A2B2 share a
  // family.
  const uint32_t family = tag & 0xFFFFFF00u, digit = tag & 0xFFu;
  // These families count whatever their digit.
  if (family == (FourCC("D2B0") & 0xFFFFFF00u) || family == (FourCC("B2D0") & 0xFFFFFF00u)) return true;
  const bool table = family == (FourCC("A2B0") & 0xFFFFFF00u) || family == (FourCC("B2A0") & 0xFFFFFF00u);
  // The digit shows which table was really selected: if intent 0 falls back to A2B1, the digit is
  // 1 and the black stays 0.
  return table && (digit == '0' || digit == '2');
}

// The black handed to the engine when compensation is off.
uint16_t ReferenceBlack(uint32_t intent, QORProfile* profile, uint32_t direction, uint8_t fppf) {
  // Applies just to intents 0 and 2 and to profiles of major version 3 or higher; anything else
  // keeps a black of 0.
  if (!(intent == 0 || intent == 2) || MajorVersion(profile) < 3) return 0;
  return RendersToReferenceMedium(profile, direction, intent, fppf) ? kQORPerceptualBlackL : 0;
}

// first then second; both references taken over, one reference for the result.
QORTransform* Concat(QORTransform* first, QORTransform* second) {
  QORRef<QORTransform> a(first), b(second);
  return MakeConcatTransform(a.Get(), b.Get());
}

// Moves black from one L to another within Lab. It calls MakePairTransform directly, because
// MakeTransformFromProfiles would see two equal profiles and return an identity.
QORTransform* LabBlackScaling(QORGlobals* engine, uint16_t from, uint16_t to) {
  QORRef<QORProfile> lab(BuiltInLabProfile(engine, 0));
  return MakePairTransform(lab.Get(), lab.Get(), 1, 0, 0, from, to, 0, kQORProbeFlags);
}

// Converts the source to Lab, adjusts the black where needed, and then tests each colour against
// the destination's Lab to device to Lab round trip.
QORTransform* MakeGamutConstruction(QORProfile* source, QORProfile* destination, uint32_t s, uint32_t d,
                                    uint32_t word, uint8_t compensation, uint32_t engineKind, uint32_t cmm) {
  QORGlobals* engine = source->Engine();
  QORRef<QORProfile> lab(BuiltInLabProfile(engine, 0));
  QORRef<QORTransform> t(
      MakeTransformFromProfiles(source, lab.Get(), word, 0, kQORProbeFlags, engineKind, cmm, kQORColorTransform));
  // The round trip uses intent 1 in place of 0 and 2, whose tables may reshape colours even inside
  // the gamut and so would not bring them back unchanged.
  const uint32_t e = (d == 0 || d == 2) ? 1 : d;

  bool step = false;
  uint16_t a = 0, b = 0;
  if (compensation) {
    // With compensation, the source's black is moved onto the destination's.
    a = source->SourceBlackPoint(s, engineKind, cmm);
    b = destination->DestinationBlackPoint(e, engineKind, cmm);
    step = true;
  } else if (d == 0 || d == 2) {
    // Without it, intents 0 and 2 still need a step from the destination's black under the
    // requested intent to its black under intent 1, which the round trip uses.
    a = destination->DestinationBlackPoint(s, engineKind, cmm);
    b = destination->DestinationBlackPoint(1, engineKind, cmm);
    step = true;
  }
  if (step && a != b) t.Reset(Concat(t.Release(), LabBlackScaling(engine, a, b)));

  QORRef<QORTransform> back(
      MakePairTransform(lab.Get(), destination, e, engineKind, cmm, 0, 0, 0, kQORProbeFlags));
  QORRef<QORTransform> forth(
      MakePairTransform(destination, lab.Get(), e, engineKind, cmm, 0, 0, 0, kQORProbeFlags));
  // A colour the destination can reproduce comes back from this chain nearly unchanged, while one
  // outside its gamut comes back shifted.
  QORRef<QORTransform> roundTrip(MakeConcatTransform(back.Get(), forth.Get()));
  QORRef<QORTransform> gamut(MakeLabGamutFromRoundTrip(roundTrip.Get()));
  return MakeConcatTransform(t.Get(), gamut.Get());
}

}  // namespace

QORTransform* MakeTransformFromProfiles(QORProfile* source, QORProfile* destination, uint32_t intentWord,
                                        uint8_t compensation, const QORTransformFlags& given, uint32_t engineKind,
                                        uint32_t cmm, uint32_t kind) {
  if (source == nullptr) ThrowQORError(QOR_ERR_PARM);
  QORGlobals* engine = source->Engine();
  QORTransformFlags flags = given;

  // 1. Intents; an intent of 4 is the source profile's own on either side.
  uint32_t s = intentWord & 7;
  // Bit 15 marks a separate destination intent in bits 8 to 10. The word 0x8001 gives s = 1 and d
  // = 0; the word 1 gives 1 for both.
  uint32_t d = (intentWord & 0x8000u) ? (intentWord >> 8) & 7 : s;
  const uint32_t headerIntent = source->Header().intent & 7;
  if (s == 4) s = headerIntent;
  if (d == 4) d = headerIntent;
  // Rebuilds the word after replacing intent 4, so that equal intents always become the short
  // form.
  const uint32_t word = NormalizedIntentWord(s, d);

  // 2. Options that do not apply to this pair.
  const uint32_t sourceSpace = source->Header().colorSpace;
  const uint32_t destinationSpace = destination != nullptr ? destination->Header().colorSpace : 0;
  // Intent 3 keeps absolute colours, which moving the black would alter, and a lone profile has no
  // second black to match.
  if (s == 3 || destination == nullptr) {
    compensation = 0;
    flags.kprs = flags.ppok = flags.pall = 0;
  } else {
    if (!(sourceSpace == kSpaceCMYK && source->Header().pcs == FourCC("Lab ") &&
          (destinationSpace == FourCC("RGB ") || destinationSpace == FourCC("XYZ ") ||
           destinationSpace == FourCC("GRAY"))))
      flags.kprs = 0;
    if (!(sourceSpace == kSpaceCMYK && destinationSpace == kSpaceCMYK)) flags.ppok = flags.pall = 0;
    // Any of these options that survives the checks turns compensation on, even if the caller
    // passed 0.
    if (flags.kprs || flags.ppok || flags.pall) compensation = 1;
  }
  if (!(destination != nullptr && sourceSpace != kSpaceCMYK && destinationSpace == kSpaceCMYK)) flags.gr2k = 0;
  // These options are left to the built-in engine, so a requested external CMM is set aside.
  if (flags.ppok || flags.pall || flags.gr2k) {
    engineKind = 0;
    cmm = 0;
    flags.ovrn = 0;
  }

  // 3. A profile alone (a device link or an abstract profile).
  if (destination == nullptr) {
    QORTransformFlags alone = flags;
    alone.rndr = 0;
    alone.rle = 1;
    return MakePairTransform(source, nullptr, s, engineKind, cmm, 0, 0, 0, alone);
  }

  // 4. Equal profiles.
  if (source == destination ||
      (sourceSpace == destinationSpace && source->Fingerprint() == destination->Fingerprint())) {
    // This comes before the gamut branch, so a gamut test between equal profiles is an identity as
    // well; passing kind on lets MakeConcatTransform recognise it.
    return new (engine) QORNOPTransform(engine, kind, sourceSpace, source->IsBuiltInXYZ() ? 1 : 0);
  }

  // 5. Gamut tests.
  if (kind == kQORGamutTest) return MakeGamutConstruction(source, destination, s, d, word, compensation, engineKind, cmm);

  // 6. No compensation: the reference black of version 4 perceptual tables is still honoured.
  if (!compensation) {
    return MakePairTransform(source, destination, word, engineKind, cmm,
                             ReferenceBlack(s, source, kProfileDeviceToPCS, flags.fppf),
                             ReferenceBlack(d, destination, kProfilePCSToDevice, flags.fppf), 0, flags);
  }

  // 7. Compensation.
  if (CMMSupportsCompensation(engine, engineKind, cmm))
    return MakePairTransform(source, destination, word, engineKind, cmm, 0, 0, 1, kQORProbeFlags);
  const uint16_t bs = source->SourceBlackPoint(word, engineKind, cmm);
  const uint16_t bd = destination->DestinationBlackPoint(word, engineKind, cmm);
  if (bs != bd && engineKind != 0) {
    // The external CMM converts to and from Lab; the built-in engine scales the blacks.
    uint8_t rs = 0, rd = 0;
    if (flags.rndr) {
      // Over-range rendering is requested only for the stage whose profile is over range while the
      // other is not. If both or neither are, both stages go without it.
      const bool so = source->IsOverRange(), dover = destination->IsOverRange();
      rs = so && !dover;
      rd = dover && !so;
    }
    QORTransformFlags stage = flags;
    // The middle stage goes straight to MakePairTransform, which filters no options, so those tied
    // to a particular pair of spaces are cleared here.
    stage.kprs = stage.ppok = stage.pall = stage.gr2k = 0;
    QORRef<QORProfile> lab(BuiltInLabProfile(engine, 0));
    stage.rndr = rs;
    // Compensation is off for the outer stages because the middle one does the whole move from bs
    // to bd.
    QORRef<QORTransform> first(
        MakeTransformFromProfiles(source, lab.Get(), word, 0, stage, engineKind, cmm, kQORColorTransform));
    QORTransformFlags middle = stage;
    middle.rndr = 0;
    QORRef<QORTransform> second(MakePairTransform(lab.Get(), lab.Get(), 1, 0, 0, bs, bd, 0, middle));
    stage.rndr = rd;
    QORRef<QORTransform> third(
        MakeTransformFromProfiles(lab.Get(), destination, word, 0, stage, engineKind, cmm, kQORColorTransform));
    QORRef<QORTransform> head(MakeConcatTransform(first.Get(), second.Get()));
    return MakeConcatTransform(head.Get(), third.Get());
  }
  // Reached when the blacks are equal or the built-in engine is in use; one transform then handles
  // the pair, with the blacks passed along.
  return MakePairTransform(source, destination, word, engineKind, cmm, bs, bd, 0, flags);
}

QORTransform* MakePairTransform(QORProfile* source, QORProfile* destination, uint32_t intentWord,
                                uint32_t engineKind, uint32_t cmm, uint16_t sourceBlackL,
                                uint16_t destinationBlackL, uint8_t cmmCompensation, const QORTransformFlags& flags) {
  QORRef<QORTransform> t(MakeCMMTransform(source, destination, intentWord, engineKind, cmm, sourceBlackL,
                                          destinationBlackL, cmmCompensation, flags));
  // A lone profile returns here, before the destination is queried below.
  if (destination == nullptr) return t.Release();
  const bool a = source->IsInvertedGray(engineKind, cmm);
  const bool b = destination->IsInvertedGray(engineKind, cmm);
  if (!a && !b) return t.Release();
  QORGlobals* engine = source->Engine();
  // One inverter can serve both ends, since each concatenation takes its own reference on it.
  QORRef<QORTransform> inverter(new (engine) QORInvertGrayTransform(engine));
  // Inversion goes before the transform on the source side and after it on the destination side.
  // The new chain holds its own reference on the old transform before Reset drops the previous
  // one.
  if (a) t.Reset(MakeConcatTransform(inverter.Get(), t.Get()));
  if (b) t.Reset(MakeConcatTransform(t.Get(), inverter.Get()));
  return t.Release();
}

QORTransform* MakeCMMTransform(QORProfile* source, QORProfile* destination, uint32_t intentWord,
                               uint32_t engineKind, uint32_t cmm, uint16_t sourceBlackL,
                               uint16_t destinationBlackL, uint8_t cmmCompensation, const QORTransformFlags& flags) {
  if (engineKind != 0) {
    try {
      return MakeExternalTransform(source, destination, intentWord, engineKind, cmm, cmmCompensation);
    } catch (const QORException& e) {
      // Anything but a shortage of resources makes the built-in engine take over.
      RethrowIfResourceError(e);
    }
  }
  // Compensation was left to the CMM, so the blacks passed in are zero. Going back with engine 0
  // has them worked out from the profiles.
  if (cmmCompensation) {
    QORTransformFlags plain{};
    plain.rle = flags.rle;
    return MakeTransformFromProfiles(source, destination, intentWord, 1, plain, 0, 0, kQORColorTransform);
  }
  QOREngineBuildRequest request;
  request.source = source;
  request.destination = destination;
  request.intentWord = intentWord;
  request.sourceBlackL = sourceBlackL;
  request.destinationBlackL = destinationBlackL;
  request.flags = flags;
  return MakeEngineTransform(request);
}

void ApplyProbe(QORTransform* transform, const void* source, uint32_t sourcePacking, void* destination,
                uint32_t destinationPacking, uint32_t count) {
  transform->ApplyBuffer(source, destination, count, sourcePacking, destinationPacking, 0);
}

// Tells whether a gray profile renders device 0 lighter than device 32768. Monitor profiles, other
// colour spaces and major version 3 or higher answer false without a probe.
bool IsInvertedGrayProfile(QORProfile* profile, uint32_t engineKind, uint32_t cmm) {
  const ProfileHeaderRecord& h = profile->Header();
  if (h.colorSpace != FourCC("GRAY") || h.deviceClass == FourCC("mntr") || (h.version >> 24) >= 3) return false;
  QORRef<QORProfile> lab(BuiltInLabProfile(profile->Engine(), 0));
  // Uses MakeCMMTransform, not MakePairTransform, because the latter asks whether the profile is
  // inverted and would lead back here.
  QORRef<QORTransform> t(MakeCMMTransform(profile, lab.Get(), 1, engineKind, cmm, 0, 0, 0, kQORProbeFlags));
  const uint16_t gray[2] = {0, 32768};
  uint16_t lab2[8] = {};
  ApplyProbe(t.Get(), gray, QORPacking_G15K, lab2, QORPacking_PLAB, 2);
  // Each PLAB pixel is pad, L, a, b, so index 1 is the L of the first gray and index 5 that of the
  // second.
  return lab2[1] > lab2[5];
}

void RunProbeTransform(QORProfile* source, QORProfile* destination, uint32_t intent, uint32_t sourcePacking,
                       const void* sourcePixels, uint32_t destinationPacking, void* destinationPixels,
                       uint32_t count) {
  // Builds a transform on the built-in engine without compensation and keeps it just for this
  // call, so repeated probes each pay for a new one.
  QORRef<QORTransform> t(
      MakeTransformFromProfiles(source, destination, intent, 0, kQORProbeFlags, 0, 0, kQORColorTransform));
  ApplyProbe(t.Get(), sourcePixels, sourcePacking, destinationPixels, destinationPacking, count);
}
