/*
 * Turns a build request into a transform carrying one reference for the caller. The request is
 * reduced to a key, the live engine transforms are searched for a match, and on a miss the source
 * steps, the connection-space adaptors and the destination steps are joined and optimised.
 * Scene-referred requests may instead recurse into two transforms that are concatenated.
 * Black-preserving and K-only requests build on a plain transform, cached or new, and fall back to
 * it. The key must be complete before the search, since it is also copied into a new transform.
 */
#include "transform/engine/engine_builder.h"

#include <cstring>

#include "profile/builtin_profiles.h"
#include "profile/qor_profile.h"
#include "qor/fourcc.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "transform/composite_transforms.h"
#include "transform/engine/engine_builder_services.h"
#include "transform/engine/engine_transform.h"
#include "transform/engine/pcs_adaptors.h"
#include "transform/engine/profile_steps.h"
#include "transform/engine/step_chain_optimizer.h"

namespace {

// Everything the cache compares, worked out from a request.
struct RequestKey {
  uint32_t sourceSpace = 0, destinationSpace = 0;
  uint8_t sourceXYZ = 0, destinationXYZ = 0;
  uint8_t overRange = 0;
  // The black L values shape the chain beyond black scaling ('kprs', gray to K only).
  bool blackValuesMatter = false;
  QOREngineTransformKey key;
};

bool SameWhite(const int32_t a[3], const int32_t b[3]) { return std::memcmp(a, b, 3 * sizeof(int32_t)) == 0; }

// Equal in every key field but 'ppok' and 'pall'.
bool SameChain(QOREngineTransform& t, const RequestKey& r) {
  const QOREngineTransformKey &a = t.key, &b = r.key;
  if (t.SourceSpace() != r.sourceSpace || t.DestinationSpace() != r.destinationSpace ||
      t.SourceIsXYZ() != r.sourceXYZ || t.DestinationIsXYZ() != r.destinationXYZ)
    return false;
  // Whites count only while absolute scaling is in force. Without it the chain has no media white
  // steps, so the stored whites may differ between equal chains.
  if (a.absoluteWhite != b.absoluteWhite) return false;
  if (b.absoluteWhite && (!SameWhite(a.sourceWhite, b.sourceWhite) || !SameWhite(a.destinationWhite, b.destinationWhite)))
    return false;
  if (a.blackDiffers != b.blackDiffers) return false;
  // Equal black points add no black scaling, so their values are normally ignored: a request with
  // 0x1000 on both sides matches a transform made with 0 on both. Where the values shape the chain
  // themselves, they must agree too.
  if ((b.blackDiffers || r.blackValuesMatter) &&
      (a.sourceBlackL != b.sourceBlackL || a.destinationBlackL != b.destinationBlackL))
    return false;
  if (a.flags.kprs != b.flags.kprs || a.flags.gr2k != b.flags.gr2k) return false;
  if (t.overRange != r.overRange) return false;
  if (a.flags.fppf != b.flags.fppf || a.flags.rndr != b.flags.rndr || a.flags.rle != b.flags.rle) return false;
  return a.sourceFingerprint == b.sourceFingerprint && a.destinationFingerprint == b.destinationFingerprint;
}

bool IsMonitor(QORProfile* p) { return p->Header().deviceClass == FourCC("mntr"); }

void CopyWhite(int32_t out[3], const int32_t in[3]) { std::memcpy(out, in, 3 * sizeof(int32_t)); }

// A transform built on top of a plain one: the plain one stands in when the builder refuses.
template <class F>
QORTransform* HandOff(QOREngineTransform* plain, F&& build) {
  // Takes over the caller's reference to plain. It is dropped once build has succeeded, dropped
  // before a resource error is rethrown, and passed on as the result after other engine errors.
  // The caller must therefore own a reference before calling.
  try {
    QORTransform* result = build();
    plain->UnReference();
    return result;
  } catch (const QORException& e) {
    if (IsResourceError(e.Code())) {
      plain->UnReference();
      throw;
    }
    return plain;
  }
}

// The adaptors between the source chain (ending in its PCS) and the destination chain.
void AppendAdaptors(StepChainPtr& chain, QORGlobals* engine, bool absolute, bool blackDiffers, uint32_t sourcePCS,
                    const int32_t sourceIlluminant[3], const int32_t sourceWhite[3], uint32_t destinationPCS,
                    const int32_t destinationIlluminant[3], const int32_t destinationWhite[3], uint16_t sourceBlackL,
                    uint16_t destinationBlackL, uint8_t ovrn) {
  const uint32_t kLab = FourCC("Lab ");
  // Absolute adaptation runs in XYZ, so Lab sides are converted on the way in and out. Values go
  // from the source illuminant to the source media white, then from the destination media white to
  // the destination illuminant; a scaling between equal whites is left out. The early return means
  // black scaling is not applied here.
  if (absolute) {
    if (sourcePCS == kLab) AppendSteps(chain, MakeLabToXYZSteps(engine, sourceIlluminant, ovrn));
    if (!SameWhite(sourceIlluminant, sourceWhite))
      AppendSteps(chain, MakeWhiteScalingStep(engine, sourceIlluminant, sourceWhite, ovrn));
    if (!SameWhite(destinationWhite, destinationIlluminant))
      AppendSteps(chain, MakeWhiteScalingStep(engine, destinationWhite, destinationIlluminant, ovrn));
    if (destinationPCS == kLab) AppendSteps(chain, MakeXYZToLabSteps(engine, destinationIlluminant, ovrn));
    return;
  }
  // Black scaling works on white-relative values, so both connection spaces are brought to that
  // form around it. Each XYZ side converts with its own illuminant, which is why no separate white
  // scaling follows.
  if (blackDiffers) {
    AppendSteps(chain, sourcePCS == kLab ? MakeLabToRelativeSteps(engine, ovrn)
                                         : MakeXYZToRelativeStep(engine, sourceIlluminant, ovrn));
    AppendSteps(chain, MakeBlackScalingStep(engine, sourceBlackL, destinationBlackL, ovrn));
    AppendSteps(chain, destinationPCS == kLab ? MakeRelativeToLabSteps(engine, ovrn)
                                              : MakeRelativeToXYZStep(engine, destinationIlluminant, ovrn));
    return;
  }
  const bool sourceLab = sourcePCS == kLab, destinationLab = destinationPCS == kLab;
  // In the mixed cases Lab is converted against the illuminant of the XYZ side, so Lab white meets
  // XYZ white without a scaling step. Two Lab sides need no adaptor, nor do two XYZ sides with
  // equal illuminants.
  if (sourceLab && !destinationLab) {
    AppendSteps(chain, MakeLabToXYZSteps(engine, destinationIlluminant, ovrn));
  } else if (!sourceLab && destinationLab) {
    AppendSteps(chain, MakeXYZToLabSteps(engine, sourceIlluminant, ovrn));
  } else if (!sourceLab && !SameWhite(sourceIlluminant, destinationIlluminant)) {
    AppendSteps(chain, MakeWhiteScalingStep(engine, sourceIlluminant, destinationIlluminant, ovrn));
  }
}

}  // namespace

QORTransform* BuildEngineTransform(const QOREngineBuildRequest& request) {
  QORProfile* source = request.source;
  QORProfile* destination = request.destination;
  if (source == nullptr) ThrowQORError(QOR_ERR_PARM);
  QORGlobals* engine = source->Engine();
  const ProfileHeaderRecord& sh = source->Header();

  // 1-2. Intents and sides.
  uint32_t sourceIntent = request.intentWord & 7;
  // Without bit 15 both sides share the low intent. For example 0x8301 gives source intent 1 and
  // destination intent 0x83 & 7 = 3, while 0x0301 gives 1 for both.
  const uint32_t destinationIntent = ((request.intentWord & 0x8000) ? request.intentWord >> 8 : request.intentWord) & 7;
  uint16_t sourceBlackL = request.sourceBlackL, destinationBlackL = request.destinationBlackL;
  uint32_t direction = kProfileDeviceToPCS;
  RequestKey r;
  r.sourceSpace = sh.colorSpace;
  r.overRange = request.flags.ovrn;
  const bool standsAlone = sh.deviceClass == FourCC("link") || sh.deviceClass == FourCC("abst");
  if (standsAlone) {
    if (destination != nullptr) ThrowQORError(QOR_ERR_BPRO);
    // A profile that stands alone meets no second profile, so the source intent and both black
    // points are cleared to keep them from influencing the key or the chain.
    sourceIntent = 0;
    sourceBlackL = destinationBlackL = 0;
    direction = sh.deviceClass == FourCC("link") ? kProfileDeviceLink : kProfileAbstract;
    // With no destination profile, the chain ends in the space named by the header's pcs field,
    // which for a device link is its output space.
    r.destinationSpace = sh.pcs;
  } else {
    if (destination == nullptr) ThrowQORError(QOR_ERR_BPRO);
    r.destinationSpace = destination->Header().colorSpace;
    r.sourceXYZ = source->IsBuiltInXYZ() ? 1 : 0;
    r.destinationXYZ = destination->IsBuiltInXYZ() ? 1 : 0;
  }

  // 3. Absolute colorimetric: media whites, unless they are the same on both sides.
  QOREngineTransformKey& key = r.key;
  key.absoluteWhite = 0;
  if (destinationIntent == 3) {
    source->MediaWhitePoint(key.sourceWhite);
    if (destination != nullptr)
      destination->MediaWhitePoint(key.destinationWhite);
    else
      CopyWhite(key.destinationWhite, key.sourceWhite);
    // 0x10000 is 1.0 in s15Fixed16. A monitor white with Y up to 1.0 gives way to the header
    // illuminant, so the display's own white is not simulated; a larger Y keeps the media white.
    if (IsMonitor(source) && key.sourceWhite[1] <= 0x10000) CopyWhite(key.sourceWhite, sh.illuminant);
    if (destination != nullptr && IsMonitor(destination) && key.destinationWhite[1] <= 0x10000)
      CopyWhite(key.destinationWhite, destination->Header().illuminant);
    // The ICC D2B3 tag already delivers absolute values. Using the illuminant as this side's white
    // keeps the media white from being applied a second time; B2D3 below is the same case on the
    // destination side.
    if (SelectTransformTag(source, direction, sourceIntent, request.flags.fppf) == FourCC("D2B3"))
      CopyWhite(key.sourceWhite, sh.illuminant);
    if (destination != nullptr && SelectTransformTag(destination, kProfilePCSToDevice, 3, request.flags.fppf) == FourCC("B2D3"))
      CopyWhite(key.destinationWhite, destination->Header().illuminant);
    // Equal whites switch the absolute path off. The chain then takes the relative path, where
    // differing black points do lead to black scaling.
    key.absoluteWhite = SameWhite(key.sourceWhite, key.destinationWhite) ? 0 : 1;
  }

  // 4. Black points and fingerprints.
  key.blackDiffers = sourceBlackL != destinationBlackL ? 1 : 0;
  key.sourceBlackL = sourceBlackL;
  key.destinationBlackL = destinationBlackL;
  key.flags = request.flags;
  // Direction, intent and 'fppf' are the inputs that also select the transform tag, so the
  // fingerprints are taken with the values the step makers receive later.
  key.sourceFingerprint = EngineProfileFingerprint(source, direction, sourceIntent, request.flags.fppf);
  key.destinationFingerprint = EngineProfileFingerprint(destination, kProfilePCSToDevice, destinationIntent, request.flags.fppf);

  // With 'kprs' the source black L shapes the solid-K layer of a CMYK source table, and a gray
  // to K-only chain scales the source black onto solid K: their values count even when the
  // two black points are equal.
  const bool grayToK = request.flags.gr2k && r.sourceSpace == FourCC("GRAY") && r.destinationSpace == FourCC("CMYK") &&
                       sourceIntent != 3 && destinationIntent != 3;
  r.blackValuesMatter = request.flags.kprs != 0 || grayToK;
  const bool blackPreserving = request.flags.ppok || request.flags.pall;
  // Black preservation takes precedence when both are requested, and an absolute intent on either
  // side rules K-only out.
  const bool kOnly = !blackPreserving && request.flags.gr2k && r.sourceSpace == FourCC("RGB ") &&
                     r.destinationSpace == FourCC("CMYK") && sourceIntent != 3 && destinationIntent != 3;

  // 5. Cache. A plain transform is the base of a black-preserving or K-only request; the
  // transforms built on a base are never bases themselves.
  QOREngineTransform* base = nullptr;
  // The search goes on after a usable base is found, because a finished transform with the same
  // 'ppok' and 'pall' may still follow and is preferred.
  for (QORPooled* p = *engine->ListHead(QORObjectList::kEngineTransforms); p != nullptr; p = p->NextOfKind()) {
    auto* t = static_cast<QOREngineTransform*>(p);
    if (!SameChain(*t, r)) continue;
    const bool plain = t->key.flags.ppok == 0 && t->key.flags.pall == 0;
    // A K-only request has 'ppok' and 'pall' at 0, just like the plain transform it builds on.
    // Without the kOnly test the plain one would be returned as the final result.
    if (t->key.flags.ppok == request.flags.ppok && t->key.flags.pall == request.flags.pall && !kOnly)
      return Referenced(t);
    if ((blackPreserving || kOnly) && plain) base = t;
  }
  if (base != nullptr) {
    // HandOff gives up one reference, and the list search took none, so one is added here.
    base->Reference();
    if (blackPreserving)
      return HandOff(base, [&] {
        return MakeCMYKBlackPreservingTransform(base, source, destination, request.intentWord, sourceBlackL,
                                                destinationBlackL, request.flags.rle, request.flags.pall);
      });
    return HandOff(base, [&] { return MakeRGBToCMYKKOnlyTransform(base, source, destination, request.intentWord); });
  }

  // 6. Scene-referred rendering through the built-in output-referred profiles.
  if (request.flags.rndr && destination != nullptr) {
    const bool sourceScene = source->IsOverRange();
    // Only a pair with one over-range side needs the detour; two profiles of the same kind
    // continue with the ordinary chain.
    if (sourceScene != destination->IsOverRange()) {
      QORRef<QORProfile> sRGB, video;
      try {
        sRGB.Reset(BuiltInProfile(engine, FourCC("sRGB")));
        video.Reset(BuiltInProfile(engine, FourCC("r7hf")));
      } catch (const QORException& e) {
        // Without the built-in profiles (the video ones may be missing) the ordinary
        // transform is built below.
        RethrowIfResourceError(e);
        // Both are cleared even if only one failed, so that the test below skips the detour as a
        // whole.
        sRGB.Reset(nullptr);
        video.Reset(nullptr);
      }
      if (sRGB.Get() != nullptr && video.Get() != nullptr) {
        QOREngineBuildRequest part = request;
        part.flags.ovrn = 1;
        // Clearing 'rndr' ends the recursion: the two partial builds cannot enter this branch
        // again.
        part.flags.rndr = 0;
        // The switch of profile between the halves does the rendering. A scene-referred source
        // runs source to video, then sRGB to destination; the opposite direction runs source to
        // sRGB, then video to destination.
        part.destination = sourceScene ? video.Get() : sRGB.Get();
        QORRef<QORTransform> first(BuildEngineTransform(part));
        part.source = sourceScene ? sRGB.Get() : video.Get();
        part.destination = destination;
        QORRef<QORTransform> second(BuildEngineTransform(part));
        return MakeConcatTransform(first.Get(), second.Get());
      }
    }
  }

  // 7. A new transform holding the request's key ('ppok' and 'pall' are the hand-off's).
  QORRef<QOREngineTransform> made(new (engine) QOREngineTransform(engine, r.sourceSpace, r.destinationSpace,
                                                                  r.sourceXYZ, r.destinationXYZ, request.flags.ovrn));
  QOREngineTransform* t = made.Get();
  t->key = key;
  // Cleared so that later searches recognise this transform as plain and can use it as a base,
  // even when the present request asked for black preservation.
  t->key.flags.ppok = 0;
  t->key.flags.pall = 0;

  // 8. Source chain.
  uint32_t sourcePCS = 0;
  int32_t sourceIlluminant[3] = {};
  StepChainPtr chain = MakeProfileSteps(source, direction, sourceIntent, sourcePCS, sourceIlluminant, request.flags.kprs,
                                        request.flags.ovrn, request.flags.fppf, sourceBlackL);
  if (!chain) ThrowQORError(QOR_ERR_BPRO);

  if (destination != nullptr) {
    // 9. Destination chain.
    uint32_t destinationPCS = 0;
    int32_t destinationIlluminant[3] = {};
    StepChainPtr tail;
    // A separate copy, because the K-only step maker works with its own black target. The adaptors
    // below compare the source black with this value and not with key.blackDiffers.
    uint16_t blackTarget = destinationBlackL;
    if (grayToK) {
      // The key keeps the request's black points, so that an equal request finds this one.
      tail = MakeGrayToCMYKKOnlySteps(source, destination, destinationIntent, destinationPCS, destinationIlluminant,
                                      blackTarget, request.flags.ovrn);
    } else {
      // 'kprs' and the black L shape source tables only, so the destination side passes 0 for
      // both.
      tail = MakeProfileSteps(destination, kProfilePCSToDevice, destinationIntent, destinationPCS,
                              destinationIlluminant, 0, request.flags.ovrn, request.flags.fppf, 0);
    }
    // 10. Adaptors, then the destination chain.
    AppendAdaptors(chain, engine, key.absoluteWhite != 0, sourceBlackL != blackTarget, sourcePCS, sourceIlluminant,
                   key.sourceWhite, destinationPCS, destinationIlluminant, key.destinationWhite, sourceBlackL,
                   blackTarget, request.flags.ovrn);
    AppendSteps(chain, std::move(tail));
  }

  // 11. Optimise and prepare.
  t->SetSteps(chain.release());
  // The order matters: the optimiser rewrites the chain just installed, the input tables follow
  // once the steps are final, and the tables move to scratch last.
  OptimizeStepChain(t->StepsHead(), r.sourceSpace, r.destinationSpace, request.flags.ovrn != 0, request.flags.gr2k != 0);
  t->BuildInputTables();
  t->MoveTablesToScratch();

  // 12. Hand-offs.
  if (blackPreserving)
    return HandOff(made.Release(), [&] {
      return MakeCMYKBlackPreservingTransform(t, source, destination, request.intentWord, sourceBlackL,
                                              destinationBlackL, request.flags.rle, request.flags.pall);
    });
  // At most one hand-off runs, since kOnly excludes blackPreserving. The captured t outlives
  // made's release because HandOff holds that reference while build runs.
  if (kOnly)
    return HandOff(made.Release(), [&] { return MakeRGBToCMYKKOnlyTransform(t, source, destination, request.intentWord); });
  return made.Release();
}

QORTransform* MakeEngineTransform(const QOREngineBuildRequest& request) { return BuildEngineTransform(request); }
