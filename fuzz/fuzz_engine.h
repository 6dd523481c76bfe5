#pragma once
// The engine the fuzz targets share: one per process, over the C heap.

#include "heap_engine.h"

inline QORGlobals* FuzzEngine() {
  static QORGlobals* engine = NewHeapEngine();
  return engine;
}
