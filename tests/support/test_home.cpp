// Every test program runs with the user's folders (home, cache, configuration, data) inside
// a temporary folder of its own, so that what the engine writes there (the profile cache
// among others) never reaches the real home. Removed when the program ends.

#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }

struct TestHome {
  std::string root;
  TestHome() {
    char pattern[] = "/tmp/qor-home-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    root = pattern;
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  }
  ~TestHome() { nftw(root.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }
};

TestHome gTestHome;

}  // namespace
