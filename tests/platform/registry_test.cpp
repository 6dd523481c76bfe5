// The values of a machine key in file order (keys without regard to case, malformed lines
// skipped, the first configuration folder with a file used), and the library loader, which
// loads only absolute paths.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dynamic_library.h"
#include "platform/registry.h"
#include "sandbox.h"

using namespace platform;

TEST(Registry, ValuesOfAKeyInFileOrder) {
  Sandbox box;
  std::filesystem::create_directories(box.Path("etc/Tolvo"));
  std::filesystem::create_directories(box.Path("second/Tolvo"));
  box.WriteFile("etc/Tolvo/registry",
                "# machine keys\n"
                "[SOFTWARE\\Other]\n"
                "\"ZZZZ\"=\"/elsewhere\"\n"
                "[software\\MATCHERS]\r\n"
                "\"ABCD\"=\"C:\\\\cmm\\\\one.dll\"\r\n"
                "\"NUM1\"=dword:01020304\n"
                "\"BAD1\"=dword:nope\n"
                "\"BAD2\"=\"open\n"
                "no value line\n"
                "\"EMPT\"=\"\"\n"
                "[SOFTWARE\\Matchers\\Below]\n"
                "\"DEEP\"=\"/not/its/own\"\n");
  box.WriteFile("second/Tolvo/registry", "[SOFTWARE\\Only]\n\"LOST\"=\"/not/read\"\n");
  setenv("XDG_CONFIG_DIRS", (box.Path("missing") + ":" + box.Path("etc") + ":" + box.Path("second")).c_str(), 1);

  std::vector<NamedRegistryValue> values;
  ASSERT_TRUE(EnumerateMachineValues("SOFTWARE\\Matchers", &values));
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0].name, "ABCD");
  EXPECT_EQ(values[0].value.type, kRegistryString);
  const std::string path = "C:\\cmm\\one.dll";
  std::vector<uint8_t> withNul(path.begin(), path.end());
  withNul.push_back(0);
  EXPECT_EQ(values[0].value.data, withNul);
  EXPECT_EQ(values[1].value.type, kRegistryDword);
  EXPECT_EQ(values[1].value.data, (std::vector<uint8_t>{4, 3, 2, 1}));
  EXPECT_EQ(values[2].name, "EMPT");
  // A key with only keys below it exists and has no values of its own.
  ASSERT_TRUE(EnumerateMachineValues("SOFTWARE", &values));
  EXPECT_TRUE(values.empty());
  EXPECT_FALSE(EnumerateMachineValues("SOFTWARE\\Only", &values));  // only the first file is read
}

TEST(DynamicLibrary, OnlyAbsolutePathsLoad) {
  EXPECT_EQ(LoadLibraryAtPath(""), nullptr);             // would name the main program
  EXPECT_EQ(LoadLibraryAtPath("libm.so.6"), nullptr);    // would be searched for
  EXPECT_EQ(LoadLibraryAtPath("./libm.so.6"), nullptr);
  EXPECT_EQ(LoadLibraryAtPath(std::string("/lib\0x", 6)), nullptr);
  EXPECT_EQ(LibrarySymbol(nullptr, "cos"), nullptr);
  char text[8] = {'x'};
  EXPECT_EQ(LoadModuleString(nullptr, 1, text, sizeof text), 0u);
  EXPECT_EQ(text[0], 0);
}
