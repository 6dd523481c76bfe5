#include "engine_loader.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace {

// dlopen searches the system paths for a bare name; an explicit path is made absolute.
std::string Absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved) return path.find('/') == std::string::npos ? "./" + path : path;
  std::string result(resolved);
  std::free(resolved);
  return result;
}

// The file the dynamic linker loaded for handle.
std::string LoadedFile(void* handle, const std::string& fallback) {
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr || *map->l_name == '\0') {
    return fallback;
  }
  return map->l_name;
}

// The folders the dynamic linker searches for the executable's own libraries, in its order,
// its run path among them with $ORIGIN expanded. They are searched here rather than by
// dlopen with a bare name, which would search the run path of whichever library called it
// (under a sanitizer, the sanitizer's runtime).
std::vector<std::string> ExecutableSearchFolders() {
  std::vector<std::string> folders;
  void* self = dlopen(nullptr, RTLD_NOW);
  Dl_serinfo size{};
  if (self == nullptr || dlinfo(self, RTLD_DI_SERINFOSIZE, &size) != 0 || size.dls_size < sizeof(Dl_serinfo)) {
    return folders;
  }
  std::vector<Dl_serinfo> storage(size.dls_size / sizeof(Dl_serinfo) + 1);
  Dl_serinfo* info = storage.data();
  *info = size;
  if (dlinfo(self, RTLD_DI_SERINFOSIZE, info) == 0 && dlinfo(self, RTLD_DI_SERINFO, info) == 0) {
    for (unsigned i = 0; i < info->dls_cnt; ++i) folders.emplace_back(info->dls_serpath[i].dls_name);
  }
  return folders;
}

// The first copy of the soname in the executable's search folders; the bare soname (the
// system's library cache) when none holds it.
std::string FindByRunPath(const std::string& soname) {
  for (const std::string& folder : ExecutableSearchFolders()) {
    // "bin/../lib" is named as "lib".
    char* resolved = realpath(folder.empty() ? "." : folder.c_str(), nullptr);
    if (resolved == nullptr) continue;
    const std::string candidate = std::string(resolved) + "/" + soname;
    std::free(resolved);
    if (access(candidate.c_str(), R_OK) == 0) return candidate;
  }
  return soname;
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
  // Without a path, the library's soname is found through qorhost's run path: the build's
  // library in the build folder, PREFIX/lib once installed.
  const std::string name = path.empty() ? FindByRunPath(QOR_LIBRARY_SONAME) : Absolute(path);
  handle_ = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = dlerror();
    error_ = std::string("cannot load ") + name + ": " + (why ? why : "unknown error");
    return false;
  }
  path_ = LoadedFile(handle_, name);
  return Resolve(handle_, "QORGetVersion", exports_.getVersion, error_) &&
         Resolve(handle_, "QORHasFeature", exports_.hasFeature, error_) &&
         Resolve(handle_, "QORInitialize", exports_.initialize, error_) &&
         Resolve(handle_, "QORInitializeEx", exports_.initializeEx, error_) &&
         Resolve(handle_, "QORInitDelayed", exports_.initDelayed, error_) &&
         Resolve(handle_, "QORTerminate", exports_.terminate, error_);
}
