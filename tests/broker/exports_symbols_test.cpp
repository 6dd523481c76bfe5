// The shared library defines exactly the six exports of the host interface and nothing else.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "engine_library.h"

namespace {

TEST(SharedLibrary, DefinesExactlyTheSixExports) {
  const std::string command = std::string("nm -D --defined-only '") + EngineLibrary::BuiltPath() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
  ASSERT_EQ(pclose(pipe), 0) << output;

  // Lines are "address type name"; the name is the last field.
  std::set<std::string> names;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string field, last;
    while (fields >> field) last = field;
    if (!last.empty()) names.insert(last);
  }
  const std::set<std::string> expected = {"QORGetVersion", "QORHasFeature",  "QORInitialize",
                                          "QORInitializeEx", "QORInitDelayed", "QORTerminate"};
  EXPECT_EQ(names, expected) << output;
}

TEST(SharedLibrary, LoadsAndResolvesEveryExport) {
  EngineLibrary library;
  ASSERT_TRUE(library.Open()) << library.Error();
  EXPECT_EQ(library.getVersion(), 0x21402u);
}

}  // namespace
