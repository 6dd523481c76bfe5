#pragma once
// A temporary folder for one test, with the XDG folders pointed into it so that
// nothing is written outside; removed with everything in it at the end.

#include <ftw.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

class Sandbox {
 public:
  Sandbox() {
    char pattern[] = "/tmp/qor-test-XXXXXX";
    char* made = mkdtemp(pattern);
    if (made == nullptr) std::abort();
    root_ = made;
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"}) {
      const char* old = std::getenv(var);
      saved_.push_back({var, old != nullptr, old != nullptr ? old : ""});
    }
    setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root_ + "/cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
    setenv("XDG_DATA_DIRS", (root_ + "/common:/usr/share").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (root_ + "/etc").c_str(), 1);
  }
  ~Sandbox() {
    for (const auto& s : saved_) {
      if (s.had)
        setenv(s.name, s.value.c_str(), 1);
      else
        unsetenv(s.name);
    }
    nftw(root_.c_str(), Remove, 16, FTW_DEPTH | FTW_PHYS);
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::string& Root() const { return root_; }
  std::string Path(const std::string& rel) const { return root_ + "/" + rel; }
  std::u16string Wide(const std::string& rel) const { return ToWide(Path(rel)); }

  void WriteFile(const std::string& rel, const std::string& bytes) const {
    std::ofstream out(Path(rel), std::ios::binary);
    out << bytes;
  }
  std::string ReadFile(const std::string& rel) const {
    std::ifstream in(Path(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& rel) const { return access(Path(rel).c_str(), F_OK) == 0; }

  // ASCII-only helper for building test paths.
  static std::u16string ToWide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

 private:
  static int Remove(const char* path, const struct stat*, int, struct FTW*) { return std::remove(path); }
  struct Saved {
    const char* name;
    bool had;
    std::string value;
  };
  std::string root_;
  std::vector<Saved> saved_;
};
