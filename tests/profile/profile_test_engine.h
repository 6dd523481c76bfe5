/*
 * Gives a profile test an engine of its own, created with the object, deleted with it and passed
 * wherever an engine pointer is expected; error codes and tag types can be spelled as quoted
 * characters for failure messages.
 */
#pragma once
// An engine over the runtime heap for profile tests, and small helpers around it.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "heap_engine.h"
#include "profile/qor_profile.h"
#include "raised_code.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"

class ProfileTestEngine {
 public:
  ProfileTestEngine() : engine_(NewHeapEngine()) {}
  ~ProfileTestEngine() { delete engine_; }
  // A copy would delete the same engine twice.
  ProfileTestEngine(const ProfileTestEngine&) = delete;
  ProfileTestEngine& operator=(const ProfileTestEngine&) = delete;

  QORGlobals* Get() const { return engine_; }
  operator QORGlobals*() const { return engine_; }

 private:
  QORGlobals* engine_;
};

inline std::string CodeName(uint32_t code) {
  if (code == 0) return "0";
  std::string s(4, ' ');
  for (int i = 0; i < 4; ++i) s[i] = char(code >> (24 - 8 * i));
  return "'" + s + "'";
}
