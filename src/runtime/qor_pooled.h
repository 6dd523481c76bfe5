#pragma once
// Base of every object handed out through the procedure table: reference count (owns the
// object), load count (pins its working data) and the purge-cache stamp. The handle a host
// receives is the object's QORPooled address: validation looks exactly that up among the
// engine's live objects before anything of the object is read.

#include <cstdint>

#include "runtime/qor_root.h"

class QORPooled : public QORRoot {
 public:
  // Pushes the object at the head of kindList (one of the engine's per-kind lists, or null)
  // and of the engine's list of all pooled objects. Reference count 1, load count 0.
  QORPooled(QORGlobals* engine, QORPooled** kindList);
  ~QORPooled() override;

  // Releases the references this object holds on other pooled objects, so that engine
  // destruction can delete objects in any order.
  virtual void DropReferences() {}
  // Bytes of working data kept while loaded; the same whether or not it is loaded now.
  virtual uint32_t LoadedSize() { return 0; }
  virtual void OnLoad() {}
  virtual void OnUnload() {}
  // The first u32 after the pooled part (a profile's size, a profile list's item count);
  // objects without one refuse with 'gen '.
  virtual uint32_t LeadingWord() const;

  void Reference() noexcept { ++refCount_; }
  // Destroys the object when the count reaches 0.
  void UnReference() noexcept;
  void Load();
  // 'gen ' without a matching Load.
  void Unload();
  bool IsResident() const noexcept { return loadCount_ > 0 || purgeStamp_ != 0; }

  uint32_t ReferenceCount() const noexcept { return refCount_; }
  uint32_t LoadCount() const noexcept { return loadCount_; }
  uint64_t PurgeStamp() const noexcept { return purgeStamp_; }
  QORPooled* NextOfKind() const noexcept { return nextOfKind_; }
  QORPooled* NextPooled() const noexcept { return nextPooled_; }

  // Unloads the least recently kept object; its LoadedSize, 0 when none is kept.
  static uint32_t PurgeOne(QORGlobals* engine);
  // DropReferences of every live object of the engine, in list order.
  static void DropAllReferences(QORGlobals* engine);

 private:
  static void Unlink(QORPooled** head, QORPooled* object, QORPooled* QORPooled::*next) noexcept;
  static void TrimCache(QORGlobals* engine, uint32_t budget);

  QORPooled** kindList_;
  QORPooled* nextOfKind_ = nullptr;
  QORPooled* nextPooled_ = nullptr;
  uint32_t loadCount_ = 0;
  uint32_t refCount_ = 1;
  uint64_t purgeStamp_ = 0;
};
