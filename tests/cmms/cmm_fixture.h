#pragma once
// A host of the external CMMs: the engine started with the test host's callbacks through the
// broker stand-in, the colour system stand-in in the system folder, a sandboxed machine
// registry, the stand-ins' test controls, and profiles from the machine's profile folders.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host_callbacks.h"
#include "qor/interface2.h"
#include "qor/packing.h"
#include "qor_standin/control.h"
#include "runtime/qor_globals.h"
#include "temp_dir.h"

using Bytes = std::vector<uint8_t>;

inline constexpr uint32_t kICM = 0x69636D32;     // 'icm2'
inline constexpr uint32_t kDirect = 0x64636D6D;  // 'dcmm'

std::string StandIn(const std::string& relative);  // path below the stand-ins' build folder
Bytes ReadBytes(const std::string& path);           // empty when missing

// The controls of one loaded stand-in library (held open for the test).
class StandInControls {
 public:
  explicit StandInControls(const std::string& path);
  ~StandInControls();
  bool Loaded() const { return module_ != nullptr; }
  void Set(StandInSwitch which, bool on) const { set_(which, on ? 1 : 0); }
  uint64_t Count(StandInCounter which) const { return count_(which); }
  int64_t AllocatedBytes() const { return allocated_(); }
  uint32_t LastCMM() const { return lastCMM_(); }
  void LastIntents(uint32_t out[2]) const { lastIntents_(out); }
  uint32_t LastCompensation() const { return lastCompensation_(); }
  void Reset() const { reset_(); }

 private:
  void* module_ = nullptr;
  StandInSetSwitchProc set_ = nullptr;
  StandInCountProc count_ = nullptr;
  StandInAllocatedBytesProc allocated_ = nullptr;
  StandInResetProc reset_ = nullptr;
  StandInLastCMMProc lastCMM_ = nullptr;
  StandInLastIntentsProc lastIntents_ = nullptr;
  StandInLastCompensationProc lastCompensation_ = nullptr;
};

struct RegistryEntry {
  std::string name;
  std::string data;  // as the registry file writes it: "\"text\"" or "dword:0000000f"
};
// A string value of the registry file, its backslashes and quotes escaped.
std::string RegistryString(const std::string& text);

class CmmTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The machine's ICM CMMs (before the engine list is first used).
  void WriteRegistry(const std::vector<RegistryEntry>& entries);
  // The folder the colour system is loaded from ("system", "system-nobitmap", or a folder
  // without it).
  void UseSystemFolder(const std::string& folder);
  // Starts the engine (after the environment is set up).
  void Start();

  QORProfileRef Open(const Bytes& bytes);
  // sRGB, Ghostscript's default CMYK and wide-gamut RGB into srgb, cmyk and wide (released at
  // the end); false when the machine lacks one.
  bool OpenCommonProfiles();
  void Release(QORProfileRef p);
  void Release(QORTransformRef t);
  uint32_t SetDirectPath(const std::string& path);
  uint32_t SetDirectPath(const std::u16string& path);
  // MakeColorTransform with the engine choice and any further options.
  uint32_t Make(QORTransformRef* out, QORProfileRef s, QORProfileRef d, uint32_t intent, uint32_t kind, uint32_t cmm,
                std::vector<QOROptionEntry> more = {});

  TestHost host;
  QORGlobals* engine = nullptr;
  QORProfileRef srgb = nullptr, cmyk = nullptr, wide = nullptr;
  TempDir sandbox{"qor_cmms"};
  StandInControls system{StandIn("system/libqorcolorsystem.so")};
  StandInControls direct{StandIn("directcmm/directcmm.so")};

#define QOR_PROC_MEMBER(name) QOR_##name##Proc2 name = nullptr;
  QOR_PROC_MEMBER(MakeBufferProfile)
  QOR_PROC_MEMBER(UnReferenceProfile)
  QOR_PROC_MEMBER(MakeString)
  QOR_PROC_MEMBER(UnReferenceString)
  QOR_PROC_MEMBER(UnReferenceTransform)
  QOR_PROC_MEMBER(MakeColorTransform)
  QOR_PROC_MEMBER(ApplyTransform)
  QOR_PROC_MEMBER(ApplyGeneral)
  QOR_PROC_MEMBER(OptimizeTransform)
  QOR_PROC_MEMBER(LoadTransform)
  QOR_PROC_MEMBER(UnloadTransform)
  QOR_PROC_MEMBER(SetOption)
  QOR_PROC_MEMBER(GetOption)
  QOR_PROC_MEMBER(EngineCount)
  QOR_PROC_MEMBER(EngineInfo)
  QOR_PROC_MEMBER(SetEngine)
  QOR_PROC_MEMBER(SetPathToDirectCallExternalCMM)
  QOR_PROC_MEMBER(GetDirectExternalCMMPath)
  QOR_PROC_MEMBER(StringASCII)
#undef QOR_PROC_MEMBER
};

// An option list of up to eight entries.
struct OptionList {
  uint32_t words[1 + 2 * 8] = {};
  explicit OptionList(const std::vector<QOROptionEntry>& entries) {
    for (const QOROptionEntry& e : entries) {
      words[1 + 2 * words[0]] = e.code;
      words[2 + 2 * words[0]] = e.value;
      ++words[0];
    }
  }
  const QOROptionList* get() const { return reinterpret_cast<const QOROptionList*>(words); }
};

// The profiles of the cross-checks that exist on this machine.
struct NamedProfile {
  std::string name;
  Bytes bytes;
};
Bytes SRGBBytes();
std::vector<NamedProfile> DestinationProfiles();
