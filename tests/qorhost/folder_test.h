#pragma once
// A fixture with a fresh temporary folder for each test, removed with all it holds
// afterwards, also when the test fails.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "temp_dir.h"

class FolderTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return temp_.File(name); }

  // The whole file, "" when it cannot be read.
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Names in the folder: no temporary file may stay behind.
  int Entries() const {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_)) ++count;
    return count;
  }

  const TempDir temp_{"qor_qorhost"};
  const std::string dir_ = temp_.Path();
};
