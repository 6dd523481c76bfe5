#pragma once
// An engine over the C heap with no other host callbacks, for tests that need no host.

#include <cstdlib>

#include "runtime/qor_globals.h"

// The caller deletes it.
inline QORGlobals* NewHeapEngine() {
  QORCallbacks callbacks{};
  callbacks.version = QOR_CALLBACKS_VERSION_3;
  callbacks.alloc = [](uint32_t size, void*) { return std::malloc(size); };
  callbacks.free = [](void* block, void*) { std::free(block); };
  const QORAllocator allocator{callbacks.alloc, callbacks.free, nullptr};
  return new (allocator) QORGlobals(callbacks);
}
