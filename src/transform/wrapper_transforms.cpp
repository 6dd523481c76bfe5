/*
 * Passes transform calls on to an inner transform that can be swapped while pixels are being
 * worked on. Apply counts itself in under useMutex_, and ReplaceInner moves a busy inner transform
 * to a retired list under its generation number, to be released by a later ReplaceInner or when
 * the wrapper drops its references. The make functions search the engine's list of live wrappers
 * before building a new one. RebuildWrappers does the binary wrappers first, because an optimized
 * wrapper draws its new inner transform from a source that may itself be a binary wrapper.
 */
#include "transform/wrapper_transforms.h"

#include <vector>

#include "profile/qor_profile.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_ref.h"
#include "transform/construction.h"
#include "transform/engine_list.h"

namespace {

// Clearing the pointer makes a second call harmless: DropReferences and the destructor both drop
// the same members.
template <class T>
void Drop(T*& object) noexcept {
  if (object != nullptr) object->UnReference();
  object = nullptr;
}

}  // namespace

// The kind, spaces and native codes are copied from the first inner transform; ReplaceInner leaves
// them as they are.
QORWrapperTransform::QORWrapperTransform(QORGlobals* engine, QORPooled** kindList, QORTransform* inner)
    : QORTransform(engine, kindList, inner->Kind(), inner->SourceSpace(), inner->DestinationSpace(),
                   inner->SourceIsXYZ(), inner->DestinationIsXYZ(), inner->Is8Bit()),
      inner_(Referenced(inner)) {
  nativeInputs[0] = inner->nativeInputs[0];
  nativeInputs[1] = inner->nativeInputs[1];
  nativeOutputs[0] = inner->nativeOutputs[0];
}

QORWrapperTransform::~QORWrapperTransform() {
  ReleaseRetired(true);
  Drop(inner_);
}

void QORWrapperTransform::Validate(QORGlobals* engine) { ValidateOwner(static_cast<QORPooled*>(inner_), engine); }

// Leaves inner_ null, so no call that forwards to it may follow; destruction still may.
void QORWrapperTransform::DropReferences() {
  ReleaseRetired(true);
  Drop(inner_);
}

// A loaded wrapper keeps its load on the inner transform, which is why ReplaceInner has to move
// that load across.
void QORWrapperTransform::OnLoad() { inner_->Load(); }

void QORWrapperTransform::OnUnload() { inner_->Unload(); }

uint32_t QORWrapperTransform::SourceChannels() { return inner_->SourceChannels(); }

void QORWrapperTransform::Apply(const BufferDescriptor* source, const BufferDescriptor* destination, uint32_t rows,
                                uint32_t columns, uint8_t dither, QORApplyContext* context) {
  QORTransform* inner;
  uint64_t generation;
  {
    // Pointer, generation and count belong to one hold. If the count rose later, a ReplaceInner in
    // between would see no apply and release the transform about to be used.
    std::lock_guard<std::mutex> hold(useMutex_);
    inner = inner_;
    generation = generation_;
    ++applies_;
  }
  // A destructor gives the count back even when the inner Apply throws. done is declared before
  // the serial lock below and so is destroyed after it: the transform lock is let go while the
  // count still keeps the inner transform alive.
  struct Done {
    QORWrapperTransform* wrapper;
    uint64_t generation;
    ~Done() {
      std::lock_guard<std::mutex> hold(wrapper->useMutex_);
      // An apply that began at generation 4 and ends at 5 must not touch applies_, which now
      // counts generation 5; it lowers the retired entry marked 4 instead. An entry that reaches 0
      // stays listed, and ReleaseRetired frees it later.
      if (generation == wrapper->generation_) {
        --wrapper->applies_;
        return;
      }
      for (Retired& r : wrapper->retired_)
        if (r.generation == generation) --r.applies;
    }
  } done{this, generation};
  // Asks the inner transform taken above, not the wrapper, whose answer could already come from a
  // replacement.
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
// Asked by the apply path outside the engine lock, while a rebuild may replace the inner.
bool QORWrapperTransform::IsThreadSafe() {
  // Held across the call as well, so that the inner transform cannot be replaced and freed while
  // it answers.
  std::lock_guard<std::mutex> hold(useMutex_);
  return inner_->IsThreadSafe();
}

void QORWrapperTransform::ReplaceInner(QORTransform* inner) {
  // Owns the new reference until the switch, so a Load that throws releases it and leaves the
  // wrapper on its old inner transform. Loading comes before the switch because an apply may pick
  // up the new transform at once.
  QORRef<QORTransform> incoming(inner);
  const bool resident = IsResident();
  if (resident) inner->Load();
  QORTransform* old = nullptr;
  {
    std::lock_guard<std::mutex> hold(useMutex_);
    // The entry takes over the wrapper's reference and the running count, so applies_ can restart
    // at 0 for the new generation. It also records whether a load has to be undone.
    if (applies_ != 0) retired_.push_back({generation_, inner_, applies_, resident});
    else old = inner_;
    inner_ = incoming.Release();
    applies_ = 0;
    ++generation_;
  }
  // Done outside useMutex_, so unloading or destroying the old transform does not hold up an apply
  // that is starting.
  if (old != nullptr) {
    if (resident) old->Unload();
    old->UnReference();
  }
  ReleaseRetired(false);
}

size_t QORWrapperTransform::RetiredCount() {
  std::lock_guard<std::mutex> hold(useMutex_);
  return retired_.size();
}

void QORWrapperTransform::ReleaseRetired(bool all) {
  std::vector<Retired> done;
  {
    std::lock_guard<std::mutex> hold(useMutex_);
    for (auto it = retired_.begin(); it != retired_.end();) {
      if (all || it->applies == 0) {
        done.push_back(*it);
        it = retired_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (Retired& r : done) {
    if (r.loaded) {
      // A failed unload must not keep the remaining entries from being released, nor leave the
      // destructor, which also comes through here.
      try {
        r.inner->Unload();
      } catch (const QORException&) {
      }
    }
    r.inner->UnReference();
  }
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

// The wrapper takes its own reference on t and an existing match leaves t unused, so either way
// the caller still owns the reference it came with.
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
  // References are collected first because the rebuild can make or free wrappers and so change the
  // list being walked. Wrappers already on the current choice are skipped, so a call after an
  // abort takes up only the binaries still left.
  for (QORPooled* p = *engine->ListHead(QORObjectList::kBinaryWrappers); p != nullptr; p = p->NextOfKind()) {
    auto* w = static_cast<QORBinaryWrapper*>(p);
    if (w->engineKind != kind || w->cmm != cmm) held.binaries.push_back(Referenced(w));
  }
  for (QORPooled* p = *engine->ListHead(QORObjectList::kOptimizedWrappers); p != nullptr; p = p->NextOfKind())
    held.optimized.push_back(Referenced(static_cast<QOROptimizedWrapper*>(p)));
  const uint32_t total = uint32_t(held.binaries.size() + held.optimized.size());
  uint32_t index = 0;
  auto step = [&] {
    // Asked before each wrapper: with two binary and one optimized the calls are 0, 1 and 2 of 3.
    // Stopping at 2 keeps both binaries rebuilt.
    if (progress != nullptr && progress(index, total, refcon) == 0) ThrowQORError(QOR_ERR_ABRT);
    ++index;
  };
  for (QORWrapperTransform* held_ : held.binaries) {
    step();
    auto* w = static_cast<QORBinaryWrapper*>(held_);
    w->ReplaceInner(MakeTransformFromProfiles(w->source, w->destination, w->intentWord, w->compensation, w->flags,
                                              kind, cmm, w->transformKind));
    // Recorded only after the replacement succeeded; if making it throws, the old choice stays and
    // the next rebuild finds this wrapper again.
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
