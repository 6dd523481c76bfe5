// Until external CMMs are supported, the list holds the built-in engine alone.
#include "transform/engine_list.h"

bool QOREngineList::ValidateChoice(uint32_t& kind, uint32_t& cmm) const {
  if (kind == 0) {
    cmm = 0;
    return true;
  }
  kind = 0;
  cmm = 0;
  return false;
}

QOREngineList* MakeEngineList(QORGlobals* engine) {
  auto* list = new (engine) QOREngineList(engine);
  list->count_ = 1;
  return list;
}
