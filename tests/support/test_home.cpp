// Every test program runs with the user's folders (home, cache, configuration, data) inside
// a temporary folder of its own, so that what the engine writes there (the profile cache
// among others) never reaches the real home. Removed when the program ends.

#include <stdlib.h>

#include <string>

#include "temp_dir.h"

namespace {

struct TestHome {
  const TempDir home{"qor_home"};
  TestHome() {
    const std::string& root = home.Path();
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  }
};

TestHome gTestHome;

}  // namespace
