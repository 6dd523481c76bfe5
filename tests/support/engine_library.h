#pragma once
// Loads the built libqor.so with dlopen and resolves its six exports, so that tests can
// drive the library exactly as a host does (a separate copy from the static engine).

#include <cstdint>
#include <string>

#include "qor/qor.h"

class EngineLibrary {
 public:
  using GetVersionFn = decltype(&QORGetVersion);
  using HasFeatureFn = decltype(&QORHasFeature);
  using InitializeFn = decltype(&QORInitialize);
  using InitializeExFn = decltype(&QORInitializeEx);
  using InitDelayedFn = decltype(&QORInitDelayed);
  using TerminateFn = decltype(&QORTerminate);

  EngineLibrary() = default;
  ~EngineLibrary();
  EngineLibrary(const EngineLibrary&) = delete;
  EngineLibrary& operator=(const EngineLibrary&) = delete;

  // Loads the library (the one the build made when path is null) with RTLD_LOCAL; false
  // with Error() set when it cannot be loaded or an export is missing.
  bool Open(const char* path = nullptr);
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }
  const std::string& Error() const { return error_; }
  static const char* BuiltPath();

  GetVersionFn getVersion = nullptr;
  HasFeatureFn hasFeature = nullptr;
  InitializeFn initialize = nullptr;
  InitializeExFn initializeEx = nullptr;
  InitDelayedFn initDelayed = nullptr;
  TerminateFn terminate = nullptr;

 private:
  void* handle_ = nullptr;
  std::string error_;
};
