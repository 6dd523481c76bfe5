// Construction of the table-driven optimized classes: the object first, then its tables
// sampled from the exact transform; a failure destroys the half-built object, which releases
// what it already made, and leaves the exact transform as it was.
#include "optimized/optimized_classes.h"
#include "optimized/optimized_gray_classes.h"
#include "optimized/optimized_sampling.h"
#include "optimized/optimized_table_classes.h"
#include "runtime/qor_ref.h"

namespace {

// Takes a freshly made object, runs its sampling step and hands it back with the reference it was
// created with. The object is constructed before this is entered, so an exception from the
// constructor itself does not reach the catch below.
template <class Class, class Sample>
QORTransform* Finish(Class* made, Sample&& sample) {
  try {
    sample(made);
  } catch (...) {
    // No one else has seen the object yet, so this is the reference that would leak if sampling
    // failed; the bare throw then passes on the same exception.
    made->UnReference();
    throw;
  }
  return made;
}

// The engine comes from the exact transform, so the new object belongs to the same one. The level
// is handed through unchecked: the classes whose traits have no level-1 kernel get a fixed 0 from
// their wrappers below.
template <class Class>
QORTransform* NewTableClass(QORTransform* exact, uint8_t level) {
  QORGlobals* engine = exact->Owner();
  return Finish(new (engine) Class(engine, level), [&](Class* made) {
    // The traits pick the wrapping around the exact transform. The holder lives until the lambda
    // ends, so the sampler outlasts Build and is let go on the normal and on the throwing way out.
    QORRef<QORTransform> sampler(MakeSamplingTransform(exact, Class::Traits::kSampling));
    made->Build(sampler.Get());
  });
}

// Gray classes are built from the exact transform directly, in the constructor and in Build, with
// no sampling transform between and no level.
template <class Class>
QORTransform* NewGrayClass(QORTransform* exact) {
  return Finish(new (exact->Owner()) Class(exact), [&](Class* made) { made->Build(exact); });
}

}  // namespace

QORTransform* NewOptimizedCMYKtoCMYK(QORTransform* exact) { return NewTableClass<QOROptimizedCMYKtoCMYK>(exact, 0); }
QORTransform* NewOptimizedCMYKtoLab(QORTransform* exact) { return NewTableClass<QOROptimizedCMYKtoLab>(exact, 0); }
QORTransform* NewOptimizedCMYKtoRGB(QORTransform* exact, uint8_t level) {
  return NewTableClass<QOROptimizedCMYKtoRGB>(exact, level);
}
QORTransform* NewOptimizedCMYKtoXYZ(QORTransform* exact, uint8_t level) {
  return NewTableClass<QOROptimizedCMYKtoXYZ>(exact, level);
}
QORTransform* NewOptimizedGrayTo32(QORTransform* exact) { return NewGrayClass<QOROptimizedGrayTo32>(exact); }
QORTransform* NewOptimizedGrayToGray(QORTransform* exact) { return NewGrayClass<QOROptimizedGrayToGray>(exact); }
QORTransform* NewOptimizedGrayToXYZ(QORTransform* exact) { return NewGrayClass<QOROptimizedGrayToXYZ>(exact); }
QORTransform* NewOptimizedLabToLab(QORTransform* exact) { return NewTableClass<QOROptimizedLabToLab>(exact, 0); }
QORTransform* NewOptimizedLabToRGB(QORTransform* exact, uint8_t level) {
  return NewTableClass<QOROptimizedLabToRGB>(exact, level);
}
QORTransform* NewOptimizedLabToXYZ(QORTransform* exact) { return NewTableClass<QOROptimizedLabToXYZ>(exact, 0); }
QORTransform* NewOptimizedRGBtoCMYK(QORTransform* exact) { return NewTableClass<QOROptimizedRGBtoCMYK>(exact, 0); }
QORTransform* NewOptimizedRGBtoGray(QORTransform* exact) { return NewTableClass<QOROptimizedRGBtoGray>(exact, 0); }
QORTransform* NewOptimizedRGBtoLab(QORTransform* exact) { return NewTableClass<QOROptimizedRGBtoLab>(exact, 0); }
QORTransform* NewOptimizedRGBtoRGB(QORTransform* exact, uint8_t level) {
  return NewTableClass<QOROptimizedRGBtoRGB>(exact, level);
}
QORTransform* NewOptimizedRGBtoXYZ(QORTransform* exact, uint8_t level) {
  return NewTableClass<QOROptimizedRGBtoXYZ>(exact, level);
}
QORTransform* NewOptimizedXYZtoCMYK(QORTransform* exact) { return NewTableClass<QOROptimizedXYZtoCMYK>(exact, 0); }
QORTransform* NewOptimizedXYZtoRGB(QORTransform* exact, uint8_t level) {
  return NewTableClass<QOROptimizedXYZtoRGB>(exact, level);
}
