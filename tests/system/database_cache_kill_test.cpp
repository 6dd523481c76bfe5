// A writer killed at any moment of a cache rewrite never leaves a cache that reads as valid
// but wrong: the next build gives what a fresh scan gives.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <random>
#include <thread>

#include "database_fixture.h"
#include "runtime/qor_string.h"

namespace {

// Paths with their descriptions, as a build sees them.
std::multiset<std::string> Listing(QORGlobals* engine) {
  std::multiset<std::string> out;
  QORDatabase* db = Database(engine);
  for (uint32_t i = 0; i < db->EntryCount(); ++i) {
    const QORDatabaseEntry& e = db->Entry(i);
    const char* text = e.description->ASCII();
    out.insert(platform::ToSystemPath(e.path) + " | " + (text != nullptr ? text : "?"));
  }
  return out;
}

TEST(DatabaseCacheKill, AKilledRewriteNeverLeavesAWrongCache) {
  DatabaseSandbox box;
  if (box.LinkDebianProfiles() == 0) GTEST_SKIP() << "no Debian profiles installed";
  box.WriteFile("stamp.icc", box.ReadFile("data/icc/sRGB.icc"));
  unlink(box.Path("data/icc/sRGB.icc").c_str());
  box.Link(box.Path("stamp.icc"), "data/icc/sRGB.icc");
  const std::string cache = "cache/Tolvo/Color/QORCache11.lst";
  std::mt19937 rng(2027);
  for (int seed = 0; seed < 24; ++seed) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Rewrites the cache again and again: each round changes one file's time.
      HostEngine host;
      for (time_t round = 1;; ++round) {
        box.SetModified("stamp.icc", 1000000000 + round);
        RebuildDatabase(host.engine, nullptr, nullptr);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(5000 + rng() % 60000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);

    std::multiset<std::string> viaCache;
    {
      HostEngine host;
      viaCache = Listing(host.engine);
    }
    unlink(box.Path(cache).c_str());
    HostEngine host;
    EXPECT_EQ(viaCache, Listing(host.engine)) << "seed " << seed;
  }
}

}  // namespace
