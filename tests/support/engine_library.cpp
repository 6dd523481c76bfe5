/*
 * Opening drops whatever was loaded before, then fills the function pointers one by one and stops
 * at the first export that is absent. The pointers therefore end up either all set or all null,
 * and IsOpen() agrees with them.
 */
#include "engine_library.h"

#include <dlfcn.h>

EngineLibrary::~EngineLibrary() { Close(); }

const char* EngineLibrary::BuiltPath() {
#ifdef QOR_SHARED_LIBRARY
  return QOR_SHARED_LIBRARY;
#else
  return "libqor.so";
#endif
}

namespace {
template <class Fn>
bool Resolve(void* handle, const char* name, Fn& out, std::string& error) {
  out = reinterpret_cast<Fn>(dlsym(handle, name));
  if (!out) error = std::string("missing export ") + name;
  return out != nullptr;
}
}  // namespace

bool EngineLibrary::Open(const char* path) {
  Close();
  error_.clear();
  handle_ = dlopen(path ? path : BuiltPath(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    // dlerror may return null, which a std::string cannot be assigned from, hence the fallback
    // text.
    const char* why = dlerror();
    error_ = why ? why : "dlopen failed";
    return false;
  }
  const bool ok = Resolve(handle_, "QORGetVersion", getVersion, error_) &&
                  Resolve(handle_, "QORHasFeature", hasFeature, error_) &&
                  Resolve(handle_, "QORInitialize", initialize, error_) &&
                  Resolve(handle_, "QORInitializeEx", initializeEx, error_) &&
                  Resolve(handle_, "QORInitDelayed", initDelayed, error_) &&
                  Resolve(handle_, "QORTerminate", terminate, error_);
  // Close leaves error_ alone, so Error() still names the export after the handle is gone.
  if (!ok) Close();
  return ok;
}

void EngineLibrary::Close() {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
  getVersion = nullptr;
  hasFeature = nullptr;
  initialize = nullptr;
  initializeEx = nullptr;
  initDelayed = nullptr;
  terminate = nullptr;
}
