#include "transform/wrapper_transforms.h"

#include <vector>

#include "profile/qor_profile.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_ref.h"
#include "transform/construction.h"
#include "transform/engine_list.h"

namespace {

template <class T>
void Drop(T*& object) noexcept {
  if (object != nullptr) object->UnReference();
  object = nullptr;
}

// The inner transform an apply runs on: referenced and loaded under the engine lock.
class InnerInUse {
 public:
  explicit InnerInUse(QORGlobals* engine, QORTransform* const& slot) : engine_(engine) {
    QOREngineLock hold(engine_);
    inner_ = Referenced(slot);
    try {
      inner_->Load();
    } catch (...) {
      inner_->UnReference();
      throw;
    }
  }
  ~InnerInUse() {
    QOREngineLock hold(engine_);
    try {
      inner_->Unload();
    } catch (...) {
    }
    inner_->UnReference();
  }
  QORTransform* Get() const noexcept { return inner_; }

 private:
  QORGlobals* engine_;
  QORTransform* inner_;
};

}  // namespace

QORWrapperTransform::QORWrapperTransform(QORGlobals* engine, QORPooled** kindList, QORTransform* inner)
    : QORTransform(engine, kindList, inner->Kind(), inner->SourceSpace(), inner->DestinationSpace(),
                   inner->SourceIsXYZ(), inner->DestinationIsXYZ(), inner->Is8Bit()),
      inner_(Referenced(inner)) {
  nativeInputs[0] = inner->nativeInputs[0];
  nativeInputs[1] = inner->nativeInputs[1];
  nativeOutputs[0] = inner->nativeOutputs[0];
}

QORWrapperTransform::~QORWrapperTransform() { Drop(inner_); }

void QORWrapperTransform::Validate(QORGlobals* engine) { ValidateOwner(static_cast<QORPooled*>(inner_), engine); }

void QORWrapperTransform::DropReferences() { Drop(inner_); }

void QORWrapperTransform::OnLoad() { inner_->Load(); }

void QORWrapperTransform::OnUnload() { inner_->Unload(); }

uint32_t QORWrapperTransform::SourceChannels() { return inner_->SourceChannels(); }

void QORWrapperTransform::Apply(const BufferDescriptor* source, const BufferDescriptor* destination, uint32_t rows,
                                uint32_t columns, uint8_t dither, QORApplyContext* context) {
  InnerInUse use(Owner(), inner_);
  QORTransform* inner = use.Get();
  if (inner->IsThreadSafe()) return inner->Apply(source, destination, rows, columns, dither, context);
  // The inner transform may also be applied on its own, by a host that holds it.
  QORCriticalScope serial(inner->TransformLock());
  inner->Apply(source, destination, rows, columns, dither, context);
}

bool QORWrapperTransform::IsSampleable() { return inner_->IsSampleable(); }
bool QORWrapperTransform::CanOptimize() { return inner_->CanOptimize(); }

QORTransform* QORWrapperTransform::Optimize(uint8_t level) {
  if (CanOptimize()) return inner_->Optimize(level);
  return Referenced(this);
}

bool QORWrapperTransform::GetMatrixCurves(QORMatrixCurvesBlock* block) { return inner_->GetMatrixCurves(block); }
bool QORWrapperTransform::GetCurvesMatrix(QORCurvesMatrixBlock* block) { return inner_->GetCurvesMatrix(block); }
bool QORWrapperTransform::GetCurvesMatrixCurves(QORCurvesMatrixCurvesBlock* block) {
  return inner_->GetCurvesMatrixCurves(block);
}
bool QORWrapperTransform::GetMatrix(int32_t matrix[9]) { return inner_->GetMatrix(matrix); }
bool QORWrapperTransform::HasLoadableData() { return inner_->HasLoadableData(); }
bool QORWrapperTransform::IsThreadSafe() { return inner_->IsThreadSafe(); }

void QORWrapperTransform::ReplaceInner(QORTransform* inner) {
  QORRef<QORTransform> incoming(inner);
  if (IsResident()) {
    inner->Load();
    inner_->Unload();
  }
  QORTransform* old = inner_;
  inner_ = incoming.Release();
  old->UnReference();
}

QORBinaryWrapper::QORBinaryWrapper(QORTransform* inner, QORProfile* s, QORProfile* d, uint32_t word, uint8_t comp,
                                   const QORTransformFlags& f, uint32_t kind, uint32_t c, uint32_t tKind)
    : QORWrapperTransform(inner->Owner(), inner->Owner()->ListHead(QORObjectList::kBinaryWrappers), inner),
      source(Referenced(s)),
      destination(d != nullptr ? Referenced(d) : nullptr),
      intentWord(word),
      compensation(comp),
      flags(f),
      engineKind(kind),
      cmm(c),
      transformKind(tKind) {}

QORBinaryWrapper::~QORBinaryWrapper() {
  Drop(source);
  Drop(destination);
}

void QORBinaryWrapper::Validate(QORGlobals* engine) {
  QORWrapperTransform::Validate(engine);
  ValidateOwner(static_cast<QORPooled*>(source), engine);
  if (destination != nullptr) ValidateOwner(static_cast<QORPooled*>(destination), engine);
}

void QORBinaryWrapper::DropReferences() {
  QORWrapperTransform::DropReferences();
  Drop(source);
  Drop(destination);
}

QOROptimizedWrapper::QOROptimizedWrapper(QORTransform* optimized, QORTransform* s, uint8_t l)
    : QORWrapperTransform(optimized->Owner(), optimized->Owner()->ListHead(QORObjectList::kOptimizedWrappers),
                          optimized),
      level(l),
      source(Referenced(s)) {}

QOROptimizedWrapper::~QOROptimizedWrapper() { Drop(source); }

void QOROptimizedWrapper::Validate(QORGlobals* engine) {
  QORWrapperTransform::Validate(engine);
  ValidateOwner(static_cast<QORPooled*>(source), engine);
}

void QOROptimizedWrapper::DropReferences() {
  QORWrapperTransform::DropReferences();
  Drop(source);
}

QORTransform* MakeBinaryWrapper(QORTransform* t, QORProfile* source, QORProfile* destination, uint32_t intentWord,
                                uint8_t compensation, const QORTransformFlags& flags, uint32_t engineKind,
                                uint32_t cmm, uint32_t transformKind) {
  QORGlobals* engine = t->Owner();
  for (QORPooled* p = *engine->ListHead(QORObjectList::kBinaryWrappers); p != nullptr; p = p->NextOfKind()) {
    auto* w = static_cast<QORBinaryWrapper*>(p);
    if (w->source == source && w->destination == destination && w->intentWord == intentWord &&
        w->compensation == compensation && w->flags == flags && w->engineKind == engineKind && w->cmm == cmm &&
        w->transformKind == transformKind)
      return Referenced(w);
  }
  return new (engine)
      QORBinaryWrapper(t, source, destination, intentWord, compensation, flags, engineKind, cmm, transformKind);
}

QORTransform* MakeOptimizedWrapper(QORTransform* optimized, QORTransform* source, uint8_t level) {
  QORGlobals* engine = optimized->Owner();
  for (QORPooled* p = *engine->ListHead(QORObjectList::kOptimizedWrappers); p != nullptr; p = p->NextOfKind()) {
    auto* w = static_cast<QOROptimizedWrapper*>(p);
    if (w->level == level && w->source == source) return Referenced(w);
  }
  return new (engine) QOROptimizedWrapper(optimized, source, level);
}

void RebuildWrappers(QORGlobals* engine, QOREngineProgressProc progress, void* refcon) {
  uint32_t kind = engine->Options().cms, cmm = engine->Options().cmm;
  ValidateEngineChoice(engine, kind, cmm);
  // Held for the rebuild: a progress procedure may release a wrapper meanwhile.
  struct Held {
    std::vector<QORWrapperTransform*> binaries, optimized;
    ~Held() {
      for (QORWrapperTransform* w : binaries) w->UnReference();
      for (QORWrapperTransform* w : optimized) w->UnReference();
    }
  } held;
  for (QORPooled* p = *engine->ListHead(QORObjectList::kBinaryWrappers); p != nullptr; p = p->NextOfKind()) {
    auto* w = static_cast<QORBinaryWrapper*>(p);
    if (w->engineKind != kind || w->cmm != cmm) held.binaries.push_back(Referenced(w));
  }
  for (QORPooled* p = *engine->ListHead(QORObjectList::kOptimizedWrappers); p != nullptr; p = p->NextOfKind())
    held.optimized.push_back(Referenced(static_cast<QOROptimizedWrapper*>(p)));
  const uint32_t total = uint32_t(held.binaries.size() + held.optimized.size());
  uint32_t index = 0;
  auto step = [&] {
    if (progress != nullptr && progress(index, total, refcon) == 0) ThrowQORError(QOR_ERR_ABRT);
    ++index;
  };
  for (QORWrapperTransform* held_ : held.binaries) {
    step();
    auto* w = static_cast<QORBinaryWrapper*>(held_);
    w->ReplaceInner(MakeTransformFromProfiles(w->source, w->destination, w->intentWord, w->compensation, w->flags,
                                              kind, cmm, w->transformKind));
    w->engineKind = kind;
    w->cmm = cmm;
  }
  // Oldest first: the end of the list.
  for (auto it = held.optimized.rbegin(); it != held.optimized.rend(); ++it) {
    step();
    auto* w = static_cast<QOROptimizedWrapper*>(*it);
    w->ReplaceInner(w->source->Optimize(w->level));
  }
}
