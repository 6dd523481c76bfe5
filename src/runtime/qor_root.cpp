#include "runtime/qor_root.h"

#include <new>

#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"

void* QORObjectNew(size_t size, const QORAllocator& allocator) {
  // The host's size parameter is 32 bits wide: never hand it a truncated size.
  if (size > UINT32_MAX - sizeof(QORObjectHeader)) ThrowQORError(QOR_ERR_MEMF);
  const uint32_t total = static_cast<uint32_t>(size + sizeof(QORObjectHeader));
  void* block = allocator.alloc(total, allocator.refcon);
  if (block == nullptr) ThrowQORError(QOR_ERR_MEMF);
  auto* header = static_cast<QORObjectHeader*>(block);
  header->free = allocator.free;
  header->refcon = allocator.refcon;
  return header + 1;
}

void QORObjectDelete(void* object) noexcept {
  if (object == nullptr) return;
  auto* header = static_cast<QORObjectHeader*>(object) - 1;
  if (header->free != nullptr) header->free(header, header->refcon);
}

QORRoot::~QORRoot() {
  // A volatile store: the compiler must not drop it as a write to a dying object.
  *reinterpret_cast<QORGlobals* volatile*>(&owner_) = reinterpret_cast<QORGlobals*>(kQORDestroyedOwner);
}

void QORRoot::Validate(QORGlobals*) {}

void* QORRoot::operator new(size_t size, QORGlobals* engine) { return QORObjectNew(size, engine->Allocator()); }
