#pragma once
// Loads libqor and resolves its six exports.

#include <string>

#include "qor/qor.h"

struct EngineExports {
  decltype(&QORGetVersion) getVersion = nullptr;
  decltype(&QORHasFeature) hasFeature = nullptr;
  decltype(&QORInitialize) initialize = nullptr;
  decltype(&QORInitializeEx) initializeEx = nullptr;
  decltype(&QORInitDelayed) initDelayed = nullptr;
  decltype(&QORTerminate) terminate = nullptr;
};

class EngineLoader {
 public:
  ~EngineLoader();
  // The named library, else the library's soname through the executable's run path.
  bool Load(const std::string& path);
  const EngineExports& Exports() const { return exports_; }
  const std::string& Path() const { return path_; }
  const std::string& Error() const { return error_; }

 private:
  void* handle_ = nullptr;
  EngineExports exports_;
  std::string path_;
  std::string error_;
};
