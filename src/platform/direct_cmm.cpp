/*
 * Loads a direct CMM library, binds its entry points and manages its life by a holder count that
 * starts at 1 for the opener.
 */
#include "platform/direct_cmm.h"

#include "platform/dynamic_library.h"

namespace platform {

DirectCMMLibrary* OpenDirectCMMLibrary(const std::string& path) {
  void* module = LoadLibraryAtPath(path);
  if (module == nullptr) return nullptr;
  auto* library = new DirectCMMLibrary;
  library->module = module;
  auto find = [module](auto& slot, const char* name) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(LibrarySymbol(module, name));
  };
  find(library->create, "xCMMCreateMultiProfileTransform");
  find(library->createEx, "xCMMCreateMultiProfileTransformEx");
  find(library->isBPCSupported, "xCMMIsBlackPointCompensationSupported");
  find(library->deleteTransform, "xCMMDeleteTransform");
  find(library->translateColors, "xCMMTranslateColors");
  find(library->translateGeneral, "xCMMTranslateColorsGeneral");
  return library;
}

// The caller must already have a holder keeping the library alive; a count that reached 0 cannot
// be revived.
void HoldDirectCMMLibrary(DirectCMMLibrary* library) noexcept { library->holders.fetch_add(1); }

void ReleaseDirectCMMLibrary(DirectCMMLibrary* library) noexcept {
  // fetch_sub returns the count before the decrement, so exactly one caller sees 1 and does the
  // unloading.
  if (library == nullptr || library->holders.fetch_sub(1) != 1) return;
  FreeLibrary(library->module);
  delete library;
}

}  // namespace platform
