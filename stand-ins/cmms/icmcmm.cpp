// A registered ICM CMM module stand-in: the information entry point and its description
// string (STANDIN_CMM_NAME). Built without STANDIN_CMM_NAME it has no description string;
// with STANDIN_WITHOUT_GETINFO it lacks the entry point.
#include <cstdint>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
constexpr uint32_t kDescriptionId = 101;
}

#ifndef STANDIN_WITHOUT_GETINFO
EXPORT uint32_t CMGetInfo(uint32_t what) { return what == 5 ? kDescriptionId : 0; }
#endif

EXPORT const char* ModuleStringResource(uint32_t id) {
#ifdef STANDIN_CMM_NAME
  if (id == kDescriptionId) return STANDIN_CMM_NAME;
#endif
  (void)id;
  return nullptr;
}
