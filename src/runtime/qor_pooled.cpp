#include "runtime/qor_pooled.h"

#include <new>
#include <vector>

#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"

QORPooled::QORPooled(QORGlobals* engine, QORPooled** kindList) : QORRoot(engine), kindList_(kindList) {
  engine->RegisterPooled(this);  // the only step that can fail: nothing is linked yet
  if (kindList_ != nullptr) {
    nextOfKind_ = *kindList_;
    *kindList_ = this;
  }
  QORPooled** all = engine->AllPooledHead();
  nextPooled_ = *all;
  *all = this;
}

QORPooled::~QORPooled() {
  QORGlobals* engine = Owner();
  if (kindList_ != nullptr) Unlink(kindList_, this, &QORPooled::nextOfKind_);
  Unlink(engine->AllPooledHead(), this, &QORPooled::nextPooled_);
  engine->UnregisterPooled(this);
}

void QORPooled::Unlink(QORPooled** head, QORPooled* object, QORPooled* QORPooled::*next) noexcept {
  for (QORPooled** link = head; *link != nullptr; link = &((*link)->*next)) {
    if (*link == object) {
      *link = object->*next;
      return;
    }
  }
}

uint32_t QORPooled::LeadingWord() const { ThrowQORError(QOR_ERR_GEN); }

void QORPooled::UnReference() noexcept {
  if (--refCount_ == 0) delete this;
}

void QORPooled::Load() {
  if (loadCount_ == 0) {
    if (purgeStamp_ != 0)
      purgeStamp_ = 0;  // leaves the cache with its data still loaded
    else
      OnLoad();
  }
  ++loadCount_;
}

void QORPooled::Unload() {
  if (loadCount_ == 0) ThrowQORError(QOR_ERR_GEN);
  if (--loadCount_ > 0) return;
  QORGlobals* engine = Owner();
  const uint32_t size = LoadedSize();
  const uint32_t budget = engine->Options().lcl;
  if (size > 0 && size <= budget) {
    purgeStamp_ = ++engine->PurgeClock();
    TrimCache(engine, budget);
  } else {
    OnUnload();
  }
}

namespace {

// The kept object with the smallest stamp; the first in list order on ties.
QORPooled* OldestKept(QORGlobals* engine) {
  QORPooled* oldest = nullptr;
  for (QORPooled* p = engine->FirstPooled(); p != nullptr; p = p->NextPooled())
    if (p->PurgeStamp() != 0 && (oldest == nullptr || p->PurgeStamp() < oldest->PurgeStamp())) oldest = p;
  return oldest;
}

}  // namespace

void QORPooled::TrimCache(QORGlobals* engine, uint32_t budget) {
  uint64_t total = 0;  // 64-bit: many kept objects may sum past 4 GiB
  for (QORPooled* p = engine->FirstPooled(); p != nullptr; p = p->NextPooled())
    if (p->purgeStamp_ != 0) total += p->LoadedSize();
  while (total > budget) {
    QORPooled* oldest = OldestKept(engine);
    if (oldest == nullptr) break;
    oldest->OnUnload();
    oldest->purgeStamp_ = 0;
    const uint32_t size = oldest->LoadedSize();
    total = size < total ? total - size : 0;
  }
}

uint32_t QORPooled::PurgeOne(QORGlobals* engine) {
  QORPooled* oldest = OldestKept(engine);
  if (oldest == nullptr) return 0;
  oldest->OnUnload();
  oldest->purgeStamp_ = 0;
  return oldest->LoadedSize();
}

void QORPooled::DropAllReferences(QORGlobals* engine) {
  // Dropping references can destroy objects further down the list, so walk a snapshot and
  // skip the entries that are gone by the time they come up.
  std::vector<QORPooled*> snapshot;
  try {
    for (QORPooled* p = engine->FirstPooled(); p != nullptr; p = p->NextPooled()) snapshot.push_back(p);
  } catch (const std::bad_alloc&) {
    // No room for a snapshot: walk the list itself and start again whenever the next entry
    // went away (dropping twice drops nothing more).
    QORPooled* p = engine->FirstPooled();
    while (p != nullptr) {
      QORPooled* next = p->NextPooled();
      p->DropReferences();
      p = next != nullptr && engine->IsLivePooled(next) ? next : (next != nullptr ? engine->FirstPooled() : nullptr);
    }
    return;
  }
  for (QORPooled* p : snapshot)
    if (engine->IsLivePooled(p)) p->DropReferences();
}
