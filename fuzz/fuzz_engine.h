#pragma once
// The engine the fuzz targets share: one per process, over the C heap.

#include <cstdlib>

#include "runtime/qor_globals.h"

inline QORGlobals* FuzzEngine() {
  static QORGlobals* engine = [] {
    QORCallbacks callbacks{};
    callbacks.version = QOR_CALLBACKS_VERSION_3;
    callbacks.alloc = [](uint32_t size, void*) { return std::malloc(size); };
    callbacks.free = [](void* block, void*) { std::free(block); };
    const QORAllocator allocator{callbacks.alloc, callbacks.free, nullptr};
    return new (allocator) QORGlobals(callbacks);
  }();
  return engine;
}
