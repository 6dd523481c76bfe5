#pragma once
// Wrappers that let transforms a host holds follow a change of the engine choice: a binary
// wrapper remembers how its inner transform was made from a profile pair and is rebuilt with
// the new choice; an optimized wrapper is optimized again from its source. Equal requests
// share one live wrapper.

#include <cstdint>
#include <mutex>
#include <vector>

#include "qor/interface2.h"
#include "runtime/qor_transform_flags.h"
#include "transform/qor_transform.h"

class QORProfile;

class QORWrapperTransform : public QORTransform {
 public:
  ~QORWrapperTransform() override;

  void Validate(QORGlobals* engine) override;
  void DropReferences() override;
  void OnLoad() override;
  void OnUnload() override;
  uint32_t SourceChannels() override;
  // On the inner transform the apply started with: a rebuild meanwhile keeps it (referenced
  // and, for a resident wrapper, loaded) until no apply runs on it any more. The apply takes
  // no engine lock, so it never waits for the engine lock while holding a transform lock.
  void Apply(const BufferDescriptor* source, const BufferDescriptor* destination, uint32_t rows, uint32_t columns,
             uint8_t dither, QORApplyContext* context) override;
  bool IsSampleable() override;
  bool CanOptimize() override;
  // The inner transform's optimized form (not wrapped), or this wrapper again.
  QORTransform* Optimize(uint8_t level) override;
  bool GetMatrixCurves(QORMatrixCurvesBlock* block) override;
  bool GetCurvesMatrix(QORCurvesMatrixBlock* block) override;
  bool GetCurvesMatrixCurves(QORCurvesMatrixCurvesBlock* block) override;
  bool GetMatrix(int32_t matrix[9]) override;
  bool HasLoadableData() override;
  bool IsThreadSafe() override;

  QORTransform* Inner() const noexcept { return inner_; }
  // Takes over new inner's reference; carries a resident wrapper's load over to it. Under the
  // engine lock.
  void ReplaceInner(QORTransform* inner);
  // Replaced inner transforms still in use by an apply.
  size_t RetiredCount();

 protected:
  // Takes its own reference on inner.
  QORWrapperTransform(QORGlobals* engine, QORPooled** kindList, QORTransform* inner);

 private:
  // An inner transform replaced while applies ran on it, held until they are done.
  struct Retired {
    uint64_t generation;
    QORTransform* inner;
    uint32_t applies;
    bool loaded;
  };
  // Releases the retired inner transforms no apply runs on (all of them with all set).
  void ReleaseRetired(bool all);

  QORTransform* inner_;
  // Guards inner_, the generation and the apply counts; held only for those.
  std::mutex useMutex_;
  uint64_t generation_ = 0;
  uint32_t applies_ = 0;  // applies running on inner_
  std::vector<Retired> retired_;
};

class QORBinaryWrapper : public QORWrapperTransform {
 public:
  QORBinaryWrapper(QORTransform* inner, QORProfile* source, QORProfile* destination, uint32_t intentWord,
                   uint8_t compensation, const QORTransformFlags& flags, uint32_t engineKind, uint32_t cmm,
                   uint32_t transformKind);
  ~QORBinaryWrapper() override;
  void Validate(QORGlobals* engine) override;
  void DropReferences() override;

  QORProfile* source;
  QORProfile* destination;
  uint32_t intentWord;
  uint8_t compensation;
  QORTransformFlags flags;
  uint32_t engineKind;
  uint32_t cmm;
  uint32_t transformKind;
};

class QOROptimizedWrapper : public QORWrapperTransform {
 public:
  QOROptimizedWrapper(QORTransform* optimized, QORTransform* source, uint8_t level);
  ~QOROptimizedWrapper() override;
  void Validate(QORGlobals* engine) override;
  void DropReferences() override;

  uint8_t level;
  QORTransform* source;
};

// One reference; the live wrapper of an equal request (same profile objects, intent word,
// compensation, option flags, engine choice and transform kind), else a new one around t.
QORTransform* MakeBinaryWrapper(QORTransform* t, QORProfile* source, QORProfile* destination, uint32_t intentWord,
                                uint8_t compensation, const QORTransformFlags& flags, uint32_t engineKind,
                                uint32_t cmm, uint32_t transformKind);
QORTransform* MakeOptimizedWrapper(QORTransform* optimized, QORTransform* source, uint8_t level);

// Rebuilds the binary wrappers whose engine choice differs from the engine's and optimizes
// every optimized wrapper again; 'abrt' when the progress procedure returns 0.
void RebuildWrappers(QORGlobals* engine, QOREngineProgressProc progress, void* refcon);
