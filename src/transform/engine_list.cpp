#include "transform/engine_list.h"

QOREngineList* EngineList(QORGlobals* engine) {
  QORRoot*& slot = engine->EngineListSlot();
  if (slot == nullptr) slot = MakeEngineList(engine);
  return static_cast<QOREngineList*>(slot);
}
