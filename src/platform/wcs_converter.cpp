/*
 * Hands out the installed function table, or an all-null one; only the pointer is stored, so an
 * installed table must outlive its use.
 */
#include "platform/wcs_converter.h"

#include <atomic>

namespace platform {

namespace {
constexpr WcsFunctions kNone{nullptr, nullptr, nullptr, nullptr};
std::atomic<const WcsFunctions*> gFunctions{nullptr};
}  // namespace

const WcsFunctions& ColorSystemWcsFunctions() {
  const WcsFunctions* f = gFunctions.load();
  return f != nullptr ? *f : kNone;
}

void SetWcsFunctionsForTesting(const WcsFunctions* functions) { gFunctions.store(functions); }

}  // namespace platform
