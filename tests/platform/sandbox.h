/*
 * Construction records five XDG variables and then points them below a fresh temporary folder;
 * destruction puts each of them back. The path helpers turn a name relative to that folder into
 * the narrow form for system calls or the wide form for the code under test. The environment
 * belongs to the whole process, so an instance must outlive the calls that depend on it.
 */
#pragma once
// A temporary folder for one test, with the XDG folders pointed into it so that
// nothing is written outside; removed with everything in it at the end.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "temp_dir.h"

class Sandbox {
 public:
  Sandbox() {
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"}) {
      const char* old = std::getenv(var);
      // Whether the variable existed is kept apart from its text, so one that was set but empty is
      // not unset at the end.
      saved_.push_back({var, old != nullptr, old != nullptr ? old : ""});
    }
    setenv("XDG_CONFIG_HOME", (Root() + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (Root() + "/cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (Root() + "/data").c_str(), 1);
    setenv("XDG_DATA_DIRS", (Root() + "/common:/usr/share").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (Root() + "/etc").c_str(), 1);
  }
  ~Sandbox() {
    for (const auto& s : saved_) {
      if (s.had)
        setenv(s.name, s.value.c_str(), 1);
      else
        unsetenv(s.name);
    }
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::string& Root() const { return dir_.Path(); }
  std::string Path(const std::string& rel) const { return dir_.File(rel); }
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
  struct Saved {
    const char* name;
    bool had;
    std::string value;
  };
  // Built before the constructor's body, which needs Root(), and destroyed after the destructor's
  // body has restored the environment.
  TempDir dir_{"qor_sandbox"};
  std::vector<Saved> saved_;
};
