// The shared library defines exactly the six exports of the host interface and nothing else.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "engine_library.h"

namespace {

// What a tool prints about the built library; the tool must succeed.
void ToolOutput(const char* tool, std::string* output) {
  const std::string command = std::string(tool) + " '" + EngineLibrary::BuiltPath() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) *output += buffer;
  ASSERT_EQ(pclose(pipe), 0) << *output;
}

TEST(SharedLibrary, DefinesExactlyTheSixExports) {
  std::string output;
  ASSERT_NO_FATAL_FAILURE(ToolOutput("nm -D --defined-only", &output));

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

// Display profiles load libX11 at run time: the library itself needs no X library, so it loads
// on machines without one.
TEST(SharedLibrary, NeedsNoXLibrary) {
  std::string output;
  ASSERT_NO_FATAL_FAILURE(ToolOutput("readelf -d", &output));
  EXPECT_NE(output.find("(NEEDED)"), std::string::npos) << output;
  EXPECT_EQ(output.find("libX11"), std::string::npos) << output;
  EXPECT_EQ(output.find("libxcb"), std::string::npos) << output;
}

TEST(SharedLibrary, LoadsAndResolvesEveryExport) {
  EngineLibrary library;
  ASSERT_TRUE(library.Open()) << library.Error();
  EXPECT_EQ(library.getVersion(), 0x21402u);
}

}  // namespace

