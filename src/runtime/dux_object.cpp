/*
 * Routes allocation and deletion of container objects through DUXMemAlloc and DUXMemFree, so that
 * both ends use the broker's memory.
 */
#include "runtime/dux_object.h"

#include <new>

#include "runtime/dux_client.h"

DUXObject::~DUXObject() = default;

void* DUXObject::operator new(std::size_t size) {
  void* block = DUXMemAlloc(size);
  if (!block) throw std::bad_alloc();
  return block;
}

void DUXObject::operator delete(void* block) noexcept { DUXMemFree(block); }

void DUXContainerDeleter(void* object) {
  if (object) delete static_cast<DUXObject*>(object);
}
