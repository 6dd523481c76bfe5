#include "cmm_fixture.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>

#include "qor/qor.h"
#include "qor_broker/qor_broker.h"

std::string StandIn(const std::string& relative) { return std::string(QOR_STANDIN_DIR) + "/" + relative; }

// A file that cannot be opened gives the same empty result as an empty file; tests take empty as
// "profile missing" and skip.
Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

StandInControls::StandInControls(const std::string& path) {
  module_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module_ == nullptr) return;
  set_ = reinterpret_cast<StandInSetSwitchProc>(dlsym(module_, "StandInSetSwitch"));
  count_ = reinterpret_cast<StandInCountProc>(dlsym(module_, "StandInCount"));
  allocated_ = reinterpret_cast<StandInAllocatedBytesProc>(dlsym(module_, "StandInAllocatedBytes"));
  reset_ = reinterpret_cast<StandInResetProc>(dlsym(module_, "StandInReset"));
  lastCMM_ = reinterpret_cast<StandInLastCMMProc>(dlsym(module_, "StandInLastCMM"));
  lastIntents_ = reinterpret_cast<StandInLastIntentsProc>(dlsym(module_, "StandInLastIntents"));
  lastCompensation_ = reinterpret_cast<StandInLastCompensationProc>(dlsym(module_, "StandInLastCompensation"));
  reset_();
}

// Drops only this object's hold; the module stays loaded while the engine has it open.
StandInControls::~StandInControls() {
  if (module_ != nullptr) dlclose(module_);
}

void CmmTest::SetUp() {
  ASSERT_TRUE(system.Loaded() && direct.Loaded()) << dlerror();
  // Directs the configuration lookup to the sandbox, where WriteRegistry puts its file.
  setenv("XDG_CONFIG_DIRS", sandbox.Path().c_str(), 1);
  UseSystemFolder("system");
  // The engine and the broker are process-wide, so leftovers of an earlier test must go before
  // Start.
  QORTerminate();
  qor_broker::Reset();
}

// QORInitDelayed comes first because SetUp emptied the broker and the lookups need its
// registrations. A failed assertion leaves only this function, so callers wrap it in
// ASSERT_NO_FATAL_FAILURE.
void CmmTest::Start() {
  ASSERT_EQ(QORInitDelayed(&QORBrokerLookup), 1);
  host.withReserve = true;
  auto initialize = reinterpret_cast<QOR_InitializeProc2>(
      QORBrokerLookup("QORInterface2", "Initialize", "QOR_InitializeProc2"));
  ASSERT_NE(initialize, nullptr);
  QORCallbacks record = host.Record(3);
  ASSERT_EQ(initialize(&record), 0u);
  engine = GlobalEngine().load();
  ASSERT_NE(engine, nullptr);
// The member, the looked-up name and the type string all come from one token: MakeString is
// fetched as "MakeString" with "QOR_MakeStringProc2".
#define QOR_FETCH(name)                                                                                  \
  name = reinterpret_cast<QOR_##name##Proc2>(QORBrokerLookup("QORInterface2", #name, "QOR_" #name "Proc2")); \
  ASSERT_NE(name, nullptr) << #name
  QOR_FETCH(MakeBufferProfile);
  QOR_FETCH(UnReferenceProfile);
  QOR_FETCH(MakeString);
  QOR_FETCH(UnReferenceString);
  QOR_FETCH(UnReferenceTransform);
  QOR_FETCH(MakeColorTransform);
  QOR_FETCH(ApplyTransform);
  QOR_FETCH(ApplyGeneral);
  QOR_FETCH(OptimizeTransform);
  QOR_FETCH(LoadTransform);
  QOR_FETCH(UnloadTransform);
  QOR_FETCH(SetOption);
  QOR_FETCH(GetOption);
  QOR_FETCH(EngineCount);
  QOR_FETCH(EngineInfo);
  QOR_FETCH(SetEngine);
  QOR_FETCH(SetPathToDirectCallExternalCMM);
  QOR_FETCH(GetDirectExternalCMMPath);
  QOR_FETCH(StringASCII);
#undef QOR_FETCH
}

void CmmTest::TearDown() {
  for (QORProfileRef* p : {&srgb, &cmyk, &wide}) {
    Release(*p);
    *p = nullptr;
  }
  // Skipped when Start never got this far or the test ended the engine itself, since the saved
  // pointer would then be stale.
  if (engine != nullptr && GlobalEngine().load() == engine) {
    // The database and the engine list keep objects alive, so both must go before the pool is
    // checked for leftovers.
    engine->DeleteDatabase();
    // The engine list holds the names of its entries.
    delete engine->EngineListSlot();
    // Leaves no dangling pointer for the termination that follows.
    engine->EngineListSlot() = nullptr;
    EXPECT_EQ(engine->FirstPooled(), nullptr) << "an object is still alive";
  }
  auto terminate = reinterpret_cast<QOR_TerminateProc2>(
      QORBrokerLookup("QORInterface2", "Terminate", "QOR_TerminateProc2"));
  // Null when the test skipped before Start. The result is ignored because the engine may already
  // be gone.
  if (terminate != nullptr) terminate();
  QORTerminate();
  qor_broker::Reset();
  // Valid only after termination, as the engine's own blocks come from this allocator too.
  EXPECT_EQ(host.allocator.liveBlocks, 0u);
  EXPECT_EQ(system.Count(kStandInLiveTransforms), 0u);
  EXPECT_EQ(direct.Count(kStandInLiveTransforms), 0u);
  unsetenv("QOR_SYSTEM_FOLDER");
  unsetenv("XDG_CONFIG_DIRS");
}

// Replaces any earlier file. Data is written as given, so string values must already be quoted by
// RegistryString.
void CmmTest::WriteRegistry(const std::vector<RegistryEntry>& entries) {
  std::filesystem::create_directories(sandbox.File("Tolvo"));
  std::ofstream out(sandbox.File("Tolvo/registry"));
  out << "[SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ICM\\ICMatchers]\n";
  for (const RegistryEntry& e : entries) out << "\"" << e.name << "\"=" << e.data << "\n";
}

// Quotes the text and puts a backslash before each backslash or quote: a\b becomes "a\\b".
std::string RegistryString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

void CmmTest::UseSystemFolder(const std::string& folder) {
  setenv("QOR_SYSTEM_FOLDER", StandIn(folder).c_str(), 1);
}

// Uses EXPECT because a fatal assertion cannot stand in a function that returns a value.
QORProfileRef CmmTest::Open(const Bytes& bytes) {
  QORProfileRef p = nullptr;
  EXPECT_EQ(MakeBufferProfile(&p, bytes.data(), uint32_t(bytes.size())), 0u);
  return p;
}

// Reads all three files before opening any, so a false result leaves nothing to release.
bool CmmTest::OpenCommonProfiles() {
  const Bytes s = SRGBBytes(), c = ReadBytes("/usr/share/color/icc/ghostscript/default_cmyk.icc"),
              w = ReadBytes("/usr/share/color/icc/colord/WideGamutRGB.icc");
  if (s.empty() || c.empty() || w.empty()) return false;
  srgb = Open(s);
  cmyk = Open(c);
  wide = Open(w);
  return true;
}

void CmmTest::Release(QORProfileRef p) {
  if (p != nullptr) {
    EXPECT_EQ(UnReferenceProfile(p), 0u);
  }
}

void CmmTest::Release(QORTransformRef t) {
  if (t != nullptr) {
    EXPECT_EQ(UnReferenceTransform(t), 0u);
  }
}

// The code is returned unchecked so that tests can expect errors. The string's reference is
// dropped once the call is over.
uint32_t CmmTest::SetDirectPath(const std::string& path) {
  QORStringRef s = nullptr;
  EXPECT_EQ(MakeString(&s, path.c_str(), nullptr), 0u);
  const uint32_t code = SetPathToDirectCallExternalCMM(s);
  UnReferenceString(reinterpret_cast<QORObjectRef>(s));
  return code;
}

uint32_t CmmTest::SetDirectPath(const std::u16string& path) {
  QORStringRef s = nullptr;
  EXPECT_EQ(MakeString(&s, nullptr, path.c_str()), 0u);
  const uint32_t code = SetPathToDirectCallExternalCMM(s);
  UnReferenceString(reinterpret_cast<QORObjectRef>(s));
  return code;
}

uint32_t CmmTest::Make(QORTransformRef* out, QORProfileRef s, QORProfileRef d, uint32_t intent, uint32_t kind,
                       uint32_t cmm, std::vector<QOROptionEntry> more) {
  // The two fixed options go ahead of the caller's extras, in a by-value copy that leaves the
  // caller's vector alone.
  more.insert(more.begin(), {{QOR_OPT_CMS, kind}, {QOR_OPT_CMM, cmm}});
  const OptionList list(more);
  return MakeColorTransform(out, s, d, intent, list.get());
}

Bytes SRGBBytes() { return ReadBytes("/usr/share/color/icc/sRGB.icc"); }

// A FOGRA39 profile of the corpus, when it has one.
std::string FindFogra39() {
  // The error-code forms keep a missing or unreadable corpus from throwing; the search then just
  // ends.
  std::error_code ignored;
  if (!std::filesystem::is_directory(QOR_CORPUS_DIR, ignored)) return {};
  for (auto it = std::filesystem::recursive_directory_iterator(QOR_CORPUS_DIR, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    const std::string name = it->path().filename().string();
    const std::string ext = it->path().extension().string();
    // Case matters, and the first match in directory order wins, which can differ between
    // machines.
    if (name.find("FOGRA39") != std::string::npos && (ext == ".icc" || ext == ".icm")) return it->path().string();
  }
  return {};
}

// Absent profiles are left out, so the list may be empty. Names are file stems, such as
// "default_cmyk".
std::vector<NamedProfile> DestinationProfiles() {
  std::vector<NamedProfile> out;
  const std::string fogra = FindFogra39();
  for (const std::string& path :
       {std::string("/usr/share/color/icc/ghostscript/default_cmyk.icc"), fogra,
        std::string("/usr/share/color/icc/colord/WideGamutRGB.icc")}) {
    if (path.empty()) continue;
    Bytes bytes = ReadBytes(path);
    if (!bytes.empty()) out.push_back({std::filesystem::path(path).stem().string(), std::move(bytes)});
  }
  return out;
}
