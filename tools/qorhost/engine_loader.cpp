#include "engine_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace {

std::string ExecutableFolder() {
  std::vector<char> buffer(PATH_MAX + 1, '\0');
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), PATH_MAX);
  if (n <= 0) return {};
  std::string path(buffer.data(), static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// dlopen searches the system paths for a bare name; an explicit path is made absolute.
std::string Absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved) return path.find('/') == std::string::npos ? "./" + path : path;
  std::string result(resolved);
  std::free(resolved);
  return result;
}

template <class Fn>
bool Resolve(void* handle, const char* name, Fn& out, std::string& error) {
  out = reinterpret_cast<Fn>(dlsym(handle, name));
  if (!out) error = std::string("the library lacks the export ") + name;
  return out != nullptr;
}

}  // namespace

EngineLoader::~EngineLoader() {
  if (handle_) dlclose(handle_);
}

bool EngineLoader::Load(const std::string& path) {
  if (!path.empty()) {
    path_ = Absolute(path);
  } else {
    const std::string beside = ExecutableFolder() + "/libqor.so";
    path_ = access(beside.c_str(), R_OK) == 0 ? beside : std::string(QOR_BUILT_LIBRARY);
  }
  handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = dlerror();
    error_ = std::string("cannot load ") + path_ + ": " + (why ? why : "unknown error");
    return false;
  }
  return Resolve(handle_, "QORGetVersion", exports_.getVersion, error_) &&
         Resolve(handle_, "QORHasFeature", exports_.hasFeature, error_) &&
         Resolve(handle_, "QORInitialize", exports_.initialize, error_) &&
         Resolve(handle_, "QORInitializeEx", exports_.initializeEx, error_) &&
         Resolve(handle_, "QORInitDelayed", exports_.initDelayed, error_) &&
         Resolve(handle_, "QORTerminate", exports_.terminate, error_);
}
