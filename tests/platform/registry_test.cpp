// The machine registry file and the library loader: typed values under keys found without
// regard to case, malformed lines skipped, the first configuration folder with a file used;
// only absolute library paths are loaded.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dynamic_library.h"
#include "platform/registry.h"
#include "sandbox.h"

using namespace platform;

TEST(Registry, TypedValuesOfAKeyInFileOrder) {
  Sandbox box;
  std::filesystem::create_directories(box.Path("etc/Tolvo"));
  std::filesystem::create_directories(box.Path("second/Tolvo"));
  box.WriteFile("etc/Tolvo/registry",
                "# machine keys\n"
                "[SOFTWARE\\Other]\n"
                "ZZZZ=sz:/elsewhere\n"
                "[software\\MATCHERS]\r\n"
                "ABCD=sz:/path/one.so\r\n"
                "NUM1=dword:0x01020304\n"
                "BIN1=hex:00ff10\n"
                "BAD1=dword:nope\n"
                "BAD2=hex:0\n"
                "BAD3=other:1\n"
                "no value line\n"
                "EMPT=sz:\n");
  box.WriteFile("second/Tolvo/registry", "[SOFTWARE\\Matchers]\nLOST=sz:/not/read\n");
  setenv("XDG_CONFIG_DIRS", (box.Path("missing") + ":" + box.Path("etc") + ":" + box.Path("second")).c_str(), 1);

  std::vector<RegistryValue> values;
  ASSERT_TRUE(ReadMachineKey("SOFTWARE\\Matchers", &values));
  ASSERT_EQ(values.size(), 4u);
  EXPECT_EQ(values[0].name, "ABCD");
  EXPECT_EQ(values[0].type, RegistryType::kString);
  EXPECT_EQ(values[0].data, "/path/one.so");
  EXPECT_EQ(values[1].type, RegistryType::kDword);
  EXPECT_EQ(values[1].data, std::string("\x04\x03\x02\x01", 4));
  EXPECT_EQ(values[2].type, RegistryType::kBinary);
  EXPECT_EQ(values[2].data, std::string("\x00\xff\x10", 3));
  EXPECT_EQ(values[3].name, "EMPT");
  EXPECT_TRUE(values[3].data.empty());
  EXPECT_FALSE(ReadMachineKey("SOFTWARE\\Absent", &values));
  EXPECT_TRUE(values.empty());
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
