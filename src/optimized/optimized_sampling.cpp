/*
 * Returns the exact transform itself, or a concatenation that puts an XYZ to Lab step after it or
 * a Lab to XYZ step before it.
 */
#include "optimized/optimized_sampling.h"

#include "profile/builtin_profiles.h"
#include "profile/qor_profile.h"
#include "runtime/qor_ref.h"
#include "transform/composite_transforms.h"
#include "transform/construction.h"

QORTransform* MakeSamplingTransform(QORTransform* exact, Sampling how) {
  if (how == Sampling::kExact) return Referenced(exact);
  QORGlobals* engine = exact->Owner();
  QORRef<QORProfile> lab(BuiltInLabProfile(engine, 0));
  QORRef<QORProfile> xyz(BuiltInFlatXYZProfile(engine));
  // kExact has already returned, so a false toLab means the Lab to XYZ side.
  const bool toLab = how == Sampling::kThenXYZToLab;
  QORRef<QORTransform> side(MakeTransformFromProfiles(toLab ? xyz.Get() : lab.Get(), toLab ? lab.Get() : xyz.Get(), 0,
                                                      0, kQORProbeFlags, 0, 0, 0));
  return toLab ? MakeConcatTransform(exact, side.Get()) : MakeConcatTransform(side.Get(), exact);
}
