// Building the database of installed profiles: 500 profile files scanned cold (no cache
// file), and read back from the cache file. Targets: under 2 s cold, under 50 ms warm.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qor/qor.h"
#include "qor_broker/qor_broker.h"
#include "runtime/qor_globals.h"
#include "system/qor_database.h"

namespace {

// Times a rebuild of the profile database inside a throwaway home directory. A Sandbox redirects
// the XDG variables before the engine is first started, and Build then drops the database in
// memory and makes it again. The cold case deletes the cache file before each Build, while the
// warm case runs one untimed Build first. One engine serves both cases, so each empties the
// database before its Sandbox goes.
constexpr int kProfiles = 500;

// A nonzero result from remove stops the nftw walk.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }

// A temporary home whose profile folder holds 500 links to the installed profiles.
struct Sandbox {
  std::string root;
  Sandbox() {
    char pattern[] = "/tmp/qor-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::exit(1);
    root = pattern;
    setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_DATA_DIRS", (root + "/common").c_str(), 1);
    mkdir((root + "/data").c_str(), 0755);
    mkdir((root + "/data/icc").c_str(), 0755);
    std::vector<std::string> installed;
    if (DIR* d = opendir("/usr/share/color/icc")) {
      while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        // The size test comes first because size() - 4 would wrap around for a shorter name.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".icc") == 0)
          installed.push_back("/usr/share/color/icc/" + name);
      }
      closedir(d);
    }
    if (installed.empty()) {
      std::fprintf(stderr, "database_build: no installed profiles in /usr/share/color/icc\n");
      std::exit(1);
    }
    for (int i = 0; i < kProfiles; ++i) {
      std::string link = root + "/data/icc/p" + std::to_string(i) + ".icc";
      // The targets repeat in turn: with 12 installed profiles, p0, p12 and p24 link to the same
      // file.
      if (symlink(installed[size_t(i) % installed.size()].c_str(), link.c_str()) != 0) std::exit(1);
    }
  }
  // FTW_DEPTH visits a directory after its contents, since remove needs it empty. FTW_PHYS keeps
  // the walk from following the links to the installed profiles.
  ~Sandbox() { nftw(root.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }
  std::string CacheFile() const { return root + "/cache/Tolvo/Color/QORCache11.lst"; }
};

QORGlobals* Engine() {
  static QORGlobals* engine = [] {
    QOREngineRef ref = nullptr;
    if (QORInitializeEx(&QORBrokerLookup, &ref, nullptr) != 1) std::exit(1);
    return reinterpret_cast<QORGlobals*>(ref);
  }();
  return engine;
}

void Build(QORGlobals* engine) {
  // Held over both calls, so the lock is not given up between the delete and the rebuild.
  QOREngineLock hold(engine);
  engine->DeleteDatabase();
  RebuildDatabase(engine, nullptr, nullptr);
}

void BM_DatabaseCold(benchmark::State& state) {
  Sandbox box;
  QORGlobals* engine = Engine();
  for (auto _ : state) {
    unlink(box.CacheFile().c_str());
    Build(engine);
  }
  state.counters["entries"] = double(static_cast<QORDatabase*>(engine->CurrentDatabase())->EntryCount());
  QOREngineLock hold(engine);
  engine->DeleteDatabase();
}

void BM_DatabaseFromCache(benchmark::State& state) {
  Sandbox box;
  QORGlobals* engine = Engine();
  Build(engine);
  for (auto _ : state) Build(engine);
  state.counters["entries"] = double(static_cast<QORDatabase*>(engine->CurrentDatabase())->EntryCount());
  QOREngineLock hold(engine);
  engine->DeleteDatabase();
}

BENCHMARK(BM_DatabaseCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DatabaseFromCache)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
