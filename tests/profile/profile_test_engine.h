#pragma once
// An engine over the runtime heap for profile tests, and small helpers around it.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "profile/qor_profile.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"

class ProfileTestEngine {
 public:
  ProfileTestEngine() {
    QORCallbacks callbacks{};
    callbacks.version = QOR_CALLBACKS_VERSION_3;
    callbacks.alloc = [](uint32_t size, void*) { return std::malloc(size); };
    callbacks.free = [](void* block, void*) { std::free(block); };
    const QORAllocator allocator{callbacks.alloc, callbacks.free, nullptr};
    engine_ = new (allocator) QORGlobals(callbacks);
  }
  ~ProfileTestEngine() { delete engine_; }
  ProfileTestEngine(const ProfileTestEngine&) = delete;
  ProfileTestEngine& operator=(const ProfileTestEngine&) = delete;

  QORGlobals* Get() const { return engine_; }
  operator QORGlobals*() const { return engine_; }

 private:
  QORGlobals* engine_;
};

// The code a call raises, 0 when it returns.
template <class F>
uint32_t CodeOf(F&& f) {
  try {
    f();
  } catch (const QORException& e) {
    return e.Code();
  }
  return 0;
}

inline std::string CodeName(uint32_t code) {
  if (code == 0) return "0";
  std::string s(4, ' ');
  for (int i = 0; i < 4; ++i) s[i] = char(code >> (24 - 8 * i));
  return "'" + s + "'";
}
