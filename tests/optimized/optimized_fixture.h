#pragma once
// An engine over the test host (counting allocator and scratch store, both with fault
// injection) with real profiles: built-in ones by code, Debian's and the corpus's by path.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host_callbacks.h"
#include "kernels/kernel_table.h"
#include "library/qor_startup.h"
#include "profile/builtin_profiles.h"
#include "profile/memory_profile.h"
#include "profile/qor_profile.h"
#include "qor/fourcc.h"
#include "runtime/qor_globals.h"
#include "runtime/qor_ref.h"
#include "transform/construction.h"
#include "transform/qor_transform.h"

// Profiles are named by built-in code ("LD50") or by path (absolute, or under the corpus when
// it starts with "corpus/").
// The profiles the tests pair: Debian's (colord, Ghostscript, icc-profiles-free) and one table
// RGB profile of the corpus.
inline constexpr const char* kSRGB = "/usr/share/color/icc/colord/sRGB.icc";
inline constexpr const char* kWide = "/usr/share/color/icc/colord/WideGamutRGB.icc";
inline constexpr const char* kGSCMYK = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
inline constexpr const char* kPSCMYK = "/usr/share/color/icc/ghostscript/ps_cmyk.icc";
inline constexpr const char* kGray = "/usr/share/color/icc/Gray.icc";
inline constexpr const char* kGSGray = "/usr/share/color/icc/ghostscript/sgray.icc";
inline constexpr const char* kGSLab = "/usr/share/color/icc/ghostscript/lab.icc";
inline constexpr const char* kTableRGB = "corpus/real/colororg/sRGB_v4_ICC_preference.icc";  // RGB to Lab tables

inline std::string ProfilePath(const char* name) {
  const std::string s(name);
  if (s.rfind("corpus/", 0) == 0) return std::string(QOR_CORPUS_DIR) + "/" + s.substr(7);
  return s;
}

inline uint32_t CodeOfName(const char* name) {
  return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 | uint32_t(uint8_t(name[2])) << 8 |
         uint8_t(name[3]);
}

class OptimizedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureKernelTable();
    host.withScratch = true;
    QORCallbacks record = host.Record(QOR_CALLBACKS_VERSION_3);
    ASSERT_EQ(CreateGlobals(&engine, &record, nullptr), 0u);
  }
  void TearDown() override {
    if (engine == nullptr) return;
    EXPECT_EQ(engine->FirstPooled(), nullptr) << "a test left an object alive";
    Terminate(engine);
    EXPECT_EQ(host.allocator.liveBlocks, 0u) << "engine memory left behind";
    EXPECT_EQ(host.liveScratchBlocks, 0u);
    EXPECT_EQ(host.scratchMisuse, 0u);
  }

  // Null (with the test skipped by the caller) when a file is missing.
  QORProfile* Open(const char* name) {
    if (std::strlen(name) == 4 && name[0] != '/') return BuiltInProfile(engine, CodeOfName(name));
    std::ifstream in(ProfilePath(name), std::ios::binary);
    if (!in) return nullptr;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    return MakeRAMMemoryProfile(engine, bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  static bool Exists(const char* name) {
    return (std::strlen(name) == 4 && name[0] != '/') || std::filesystem::exists(ProfilePath(name));
  }
  // False, with a note, when a profile of the pair is not on this machine (the corpus is
  // optional; Debian's profiles come with the packages the tests install).
  static bool Available(const char* source, const char* destination) {
    for (const char* name : {source, destination}) {
      if (Exists(name)) continue;
      std::printf("skipped: %s is not here\n", ProfilePath(name).c_str());
      return false;
    }
    return true;
  }

  // The exact transform between two profiles, one reference for the caller.
  QORTransform* Exact(const char* source, const char* destination, uint32_t intent = 0) {
    QORRef<QORProfile> s(Open(source));
    QORRef<QORProfile> d(Open(destination));
    if (s.Get() == nullptr || d.Get() == nullptr) return nullptr;
    return MakeTransformFromProfiles(s.Get(), d.Get(), intent, 0, kQORProbeFlags, 0, 0, 0);
  }

  TestHost host;
  QORGlobals* engine = nullptr;
};
