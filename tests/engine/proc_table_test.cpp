// The procedure table: names, registration order and refusal, the wrapper, unimplemented
// methods.
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "qor/shader.h"
#include "runtime/proc_wrappers.h"
#include "runtime/procedure_frame.h"

namespace {

// Written out independently of the engine's table, in registration order.
const char* const kMethods[] = {
    "DefaultCallbacks", "Initialize", "InitializeEx", "Terminate", "GetOption", "SetOption",
    "SetPathToDirectCallExternalCMM", "GetDirectExternalCMMPath", "PurgeCaches", "BuildDatabase",
    "SetBuildDatabaseUserPrefs", "MakeProfileList", "ReferenceProfileList", "UnReferenceProfileList",
    "ProfileListCount", "ProfileListItemDescription", "ProfileListItemCode", "ProfileFromDescription",
    "ProfileFromCode", "OutputToInputCode", "EngineCount", "EngineInfo", "SetEngine", "ProfilesMatch",
    "QueryProfile", "MonitorProfile", "MainMonitorProfile", "MakeBufferProfile", "MakeRAMProfile",
    "ValidateProfileHeader", "MakeROMProfile", "ReferenceProfile", "UnReferenceProfile", "ProfileSize",
    "ProfileData", "ProfileInputCapable", "ProfileOutputCapable", "ProfileColorSpace", "ProfileIntent",
    "SetProfileIntent", "ProfileDescription", "ProfilesEqual", "ProfileFileName", "ProfileCopyright",
    "ProfileHeader", "ProfileTagInfo", "ProfileCopyData", "SetProfileTag", "MakeString",
    "ReferenceString", "UnReferenceString", "StringASCII", "StringUnicode", "MakeColorTransform",
    "MakeGamutTest", "ReferenceTransform", "UnReferenceTransform", "LoadTransform", "UnloadTransform",
    "TransformColorSpaces", "TransformComponents", "ApplyTransform", "ApplyGeneral", "ApplyTransformTS",
    "ApplyGeneralTS", "ConcatTransforms", "MergeTransforms", "OptimizeTransform", "MakeCompressXYZ",
    "MakeExtractChannel", "MakeSubsetChannels", "MakeSpotMixerXYZ", "MakeAlphaMixerXYZ",
    "MakeCheckerMixerXYZ", "MakeNOPTransform", "MakeTableTransform", "MakeHDRTransform", "MakeCalRGB",
    "ExtractCalRGB", "MakeSimpleRGB", "ExtractSimpleRGB", "MakeCalGray", "ExtractCalGray",
    "MakeCalBlack", "ExtractCalBlack", "MakeCalLab", "ExtractCalLab", "MakeCalCMYK", "MakeCallbackCMYK",
    "MakeCalCSA", "ExtractCSA", "ExtractCRD", "MakeSettings", "ReferenceSettings",
    "UnReferenceSettings", "GetSettingsProfile", "SetSettingsProfile", "GetSettingsString",
    "SetSettingsString", "GetSettingsUnsigned32", "SetSettingsUnsigned32", "LoadSettings",
    "SaveSettings", "MakePresetList", "ReferencePresetList", "UnReferencePresetList", "PresetListCount",
    "PresetListItemFile", "PresetFileToName", "PresetDirectory", "GetQORGlobals", "MakeNullWhiteXYZ",
    "MakeTintMixerXYZ", "ProfilesEquivalent", "SetProfileHeader", "StringLocalized", "FindDirectory",
    "QueryTransform", "ProfileID", "ProfileFromID", "RestrictJPEG2000", "RestrictV2Profile",
    "ProfileFromJPXLabParams", "MakeDPX", "ProfileColorants", "RegisterApplication",
    "UnRegisterApplication", "GetCentralConfigState", "SetColorWorkflow", "GetColorWorkflow",
    "ApplicationCount", "GetApplications", "MakeCDMP", "ProfileOverRange", "MakeLinearRGB",
    "MakePrinterProfileList", "ExtractGamma", "FindDirectoryU", "LoadSettingsU", "SaveSettingsU",
    "PresetListItemFileAndNameU", "GetColorWorkflowU", "SetColorWorkflowU", "MonitorProfileN",
    "MakeStringUTF8", "MakeStringUTF16", "StringUTF8", "StringUTF16", "MakeDeviceLinkFromLUT",
    "MakeDeviceLinkFromLUTBuffer", "ProfileFromJPXJabParams", "MakeCineon"};
static_assert(sizeof kMethods / sizeof kMethods[0] == 152);

const std::set<std::string> kProcOnly = {
    "UnRegisterApplication", "RegisterApplication", "GetCentralConfigState", "SetColorWorkflow",
    "GetColorWorkflow", "ApplicationCount", "GetApplications", "MakePrinterProfileList",
    "FindDirectoryU", "GetColorWorkflowU", "SetColorWorkflowU", "MakeStringUTF8", "MakeStringUTF16",
    "StringUTF8", "StringUTF16", "MakeDeviceLinkFromLUT", "MakeDeviceLinkFromLUTBuffer",
    "LoadSettingsU", "SaveSettingsU", "PresetListItemFileAndNameU", "MonitorProfileN"};

std::string ProcName(const std::string& method) {
  return "QOR_" + method + (kProcOnly.count(method) ? "Proc" : "Proc2");
}

using ProcTableTest = EngineTest;

TEST_F(ProcTableTest, EveryMethodIsFoundUnderItsRuleBuiltName) {
  ASSERT_EQ(kProcOnly.size(), 21u);
  ASSERT_NE(Start(), nullptr);
  EXPECT_EQ(qor_broker::RegistrationCount("QORInterface2"), 152u);
  for (const char* method : kMethods) {
    const std::string name = ProcName(method);
    EXPECT_NE(QORBrokerLookup("QORInterface2", method, name.c_str()), nullptr) << name;
    const std::string other = "QOR_" + std::string(method) + (kProcOnly.count(method) ? "Proc2" : "Proc");
    EXPECT_EQ(QORBrokerLookup("QORInterface2", method, other.c_str()), nullptr) << other;
  }
  // Shared implementations share one procedure.
  auto same = [](const char* a, const char* b) {
    return QORBrokerLookup("QORInterface2", a, ProcName(a).c_str()) ==
           QORBrokerLookup("QORInterface2", b, ProcName(b).c_str());
  };
  EXPECT_TRUE(same("ReferenceProfile", "ReferencePresetList"));
  EXPECT_TRUE(same("UnReferenceTransform", "UnRegisterApplication"));
  EXPECT_TRUE(same("ProfileSize", "ProfileListCount"));
  EXPECT_TRUE(same("ApplyTransformTS", "MakeCineon"));
  EXPECT_TRUE(same("StringUnicode", "StringUTF16"));
  EXPECT_FALSE(same("ReferenceProfile", "UnReferenceProfile"));

  const struct {
    const char* interface;
    std::vector<std::pair<const char*, const char*>> procs;
  } neighbours[] = {
      {"QORShaderInterface",
       {{"NewShader", "QORNewShaderProc"}, {"Family", "QORFamilyProc"}, {"Strings", "QORStringsProc"},
        {"NumParameters", "QORNumParametersProc"}, {"Parameter", "QORParameterProc"},
        {"CopyData", "QORCopyDataProc"}}},
      {"QORBitDepthConverterInterface",
       {{"NewColorSpaceConverter", "QORNewBitDepthConverterColorSpaceProc"},
        {"NewProfileConverter", "QORNewBitDepthConverterProfileProc"},
        {"Convert", "QORBitDepthConverterConvertProc"}}},
  };
  for (const auto& n : neighbours) {
    EXPECT_EQ(qor_broker::RegistrationCount(n.interface), n.procs.size()) << n.interface;
    for (const auto& [method, proc] : n.procs)
      EXPECT_NE(QORBrokerLookup(n.interface, method, proc), nullptr) << proc;
  }
}

TEST_F(ProcTableTest, RegistrationStopsAtTheFirstRefusal) {
  // Offered in order: QORInterface2 (1-152), the converter (153-155), the shader (156-161).
  const struct {
    uint64_t refused;
    size_t table, converter, shader;
  } cases[] = {{1, 0, 0, 0}, {60, 59, 0, 0}, {152, 151, 0, 0},
               {153, 152, 0, 0}, {155, 152, 2, 0}, {156, 152, 3, 0}, {161, 152, 3, 5}};
  for (const auto& c : cases) {
    qor_broker::Reset();
    qor_broker::RefuseRegistration(c.refused);
    const auto blocks = qor_broker::LiveBlockCount();
    EXPECT_EQ(QORInitialize(&QORBrokerLookup, nullptr), 0) << c.refused;
    EXPECT_EQ(qor_broker::RegistrationAttempts(), c.refused) << "nothing offered after the refusal";
    EXPECT_EQ(qor_broker::RegistrationCount("QORInterface2"), c.table) << c.refused;
    EXPECT_EQ(qor_broker::RegistrationCount("QORBitDepthConverterInterface"), c.converter) << c.refused;
    EXPECT_EQ(qor_broker::RegistrationCount("QORShaderInterface"), c.shader) << c.refused;
    EXPECT_EQ(GlobalEngine().load(), nullptr);
    EXPECT_EQ(qor_broker::LiveBlockCount(), blocks);
    QORTerminate();
  }
  qor_broker::Reset();
  qor_broker::RefuseRegistration(152);
  EXPECT_EQ(QORInitDelayed(&QORBrokerLookup), 0);
}

TEST_F(ProcTableTest, UnimplementedMethodsAnswerNotImplemented) {
  ASSERT_NE(Start(), nullptr);
  using Any = uint32_t (*)(void*, void*, void*, void*, void*, void*);
  // The four methods that are never implemented answer 'nImp' whatever their arguments.
  for (const char* method : {"MonitorProfile", "ApplyTransformTS", "ApplyGeneralTS", "MakeCineon"}) {
    auto proc = reinterpret_cast<Any>(QORBrokerLookup("QORInterface2", method, ProcName(method).c_str()));
    ASSERT_NE(proc, nullptr) << method;
    EXPECT_EQ(proc(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), QOR_ERR_NIMP) << method;
  }
}

TEST_F(ProcTableTest, NeighbourProceduresAnswerABrokerErrorOwnedByTheHost) {
  ASSERT_NE(Start(), nullptr);
  using NewShader = QORNewShaderProc;
  using Family = QORFamilyProc;
  auto newShader = reinterpret_cast<NewShader>(QORBrokerLookup("QORShaderInterface", "NewShader", "QORNewShaderProc"));
  auto family = reinterpret_cast<Family>(QORBrokerLookup("QORShaderInterface", "Family", "QORFamilyProc"));
  auto message = reinterpret_cast<DUXErrorGetMessageProc>(
      QORBrokerLookup("DUXErrorInterface", "GetErrorMessage", "DUXErrorGetMessageProc"));
  auto text = reinterpret_cast<DUXGetCStringProc>(QORBrokerLookup("DUXStringInterface", "GetCString", "DUXGetCStringProc"));
  auto id = reinterpret_cast<DUXErrorGetIDProc>(QORBrokerLookup("DUXErrorInterface", "GetID", "DUXErrorGetIDProc"));
  auto release = reinterpret_cast<DUXErrorReleaseProc>(
      QORBrokerLookup("DUXErrorInterface", "Release", "DUXErrorReleaseProc"));
  auto deleteAtom = reinterpret_cast<DUXDeleteStringAtomProc>(
      QORBrokerLookup("DUXStringInterface", "DeleteStringAtom", "DUXDeleteStringAtomProc"));
  ASSERT_TRUE(newShader && family && message && text && id && release && deleteAtom);

  const auto errors = qor_broker::LiveErrorCount();
  DUXContainerRef shader = reinterpret_cast<DUXContainerRef>(&shader);
  uint32_t familyCode = 0;
  // A missing transform is the method's failure; a handle that is no shader is the broker's.
  const struct {
    DUXErrorRef error;
    const char* method;
  } cases[] = {{newShader(QOR_FOURCC('s', 'a', 'f', 's'), nullptr, nullptr, &shader), "QORShader::QORShader"},
               {family(nullptr, &familyCode), nullptr}};
  EXPECT_EQ(shader, nullptr);
  EXPECT_EQ(familyCode, 0xFFFFFFFFu);
  for (const auto& c : cases) {
    ASSERT_NE(c.error, nullptr);
    EXPECT_EQ(qor_broker::ErrorRefCount(c.error), 1u) << "one reference, the host's";
    if (c.method != nullptr) {
      DUXAtomRef atom = message(c.error);
      EXPECT_STREQ(text(atom), c.method);
      deleteAtom(atom);
      EXPECT_EQ(id(c.error), QOR_ERR_PARM);
    }
    release(c.error);
  }
  EXPECT_EQ(qor_broker::LiveErrorCount(), errors);
}

uint32_t ThrowsStandard(QORGlobals*, uint32_t) { throw std::runtime_error("table exploded"); }
uint32_t ThrowsOther(QORGlobals*, uint32_t) { throw 42; }
uint32_t ThrowsEngineError(QORGlobals*, uint32_t) { ThrowQORError(QOR_ERR_BPRO); }
uint32_t SwallowsStandard(QORGlobals*, uint32_t) {
  return Procedure([] { throw std::runtime_error("kept quiet"); });
}
uint32_t Echoes(QORGlobals* engine, uint32_t code) { return engine == GlobalEngine().load() ? code : 1; }

TEST_F(ProcTableTest, WrapperPassesCodesAndTurnsEscapesIntoGen) {
  ASSERT_NE(Start(), nullptr);
  using Fn = uint32_t (*)(uint32_t);
  const struct {
    Fn proc;
    uint32_t result;
    const char* report;
  } cases[] = {
      {&QORProc<Fn, &Echoes>::Proc, QOR_ERR_UPRO, nullptr},
      {&QORProc<Fn, &ThrowsStandard>::Proc, QOR_ERR_GEN, "table exploded"},
      {&QORProc<Fn, &ThrowsOther>::Proc, QOR_ERR_GEN, "unknown DUX error"},
      {&QORProc<Fn, &ThrowsEngineError>::Proc, QOR_ERR_GEN, "unknown DUX error"},
      {&QORProc<Fn, &SwallowsStandard>::Proc, QOR_ERR_GEN, nullptr},  // caught inside: no report
  };
  for (const auto& c : cases) {
    qor_broker::ClearErrorReports();
    EXPECT_EQ(c.proc(QOR_ERR_UPRO), c.result);
    const auto reports = qor_broker::ErrorReports();
    if (c.report == nullptr) {
      EXPECT_TRUE(reports.empty());
    } else {
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_EQ(reports[0], c.report);
    }
  }
}

}  // namespace
