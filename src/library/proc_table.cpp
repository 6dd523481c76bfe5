/*
 * Builds the constant table that ties a method name to a procedure name and an address, and offers
 * it to the broker in one call. Implementations that take the engine first are wrapped by QORProc;
 * the start-up procedures and GetQORGlobals go in directly, because they manage or report the
 * global engine themselves. Methods without an implementation share one procedure that answers
 * QOR_ERR_NIMP, so their names can still be looked up. The number of rows is tied at compile time
 * to the constant that serves as the table's length.
 */
#include "library/proc_table.h"

#include "library/code_procs.h"
#include "library/option_procs.h"
#include "library/qor_startup.h"
#include "profile/profile_procs.h"
#include "profile/profile_query.h"
#include "qor/interface2.h"
#include "runtime/proc_wrappers.h"
#include "runtime/qor_pooled_procs.h"
#include "runtime/string_procs.h"
#include "synthesis/calibration_procs.h"
#include "synthesis/extraction_procs.h"
#include "synthesis/lut_procs.h"
#include "synthesis/preset_profile_procs.h"
#include "system/application_procs.h"
#include "system/database_procs.h"
#include "system/directory_procs.h"
#include "system/monitor_profile.h"
#include "system/preset_procs.h"
#include "system/settings_procs.h"
#include "transform/engine_procs.h"
#include "transform/profile_match_proc.h"
#include "transform/transform_procs.h"

// Shared by the 'nImp' rows whatever their own procedure types are. It reads no argument and
// writes no out parameter, so the return value is the whole answer: a caller that gets this code
// must not use its out variables, which still hold what they held before the call.
uint32_t QORNotImplementedProc() noexcept { return QOR_ERR_NIMP; }

namespace {

// A method's procedure name is built from its name: "QOR_" M "Proc2", or "QOR_" M "Proc";
// its type is the header's QOR_<M>Proc2 or QOR_<M>Proc. QOR_PROC2 wraps an implementation
// (engine first), QOR_START2 registers a procedure of that type as it is, QOR_NIMP2 answers
// 'nImp'.
#define QOR_PROC2(method, impl) \
  {#method, "QOR_" #method "Proc2", QORProcAddress<QOR_##method##Proc2>(&QORProc<QOR_##method##Proc2, impl>::Proc)}
// The same wrapping for methods whose type ends in Proc without the 2. QOR_PROC(StringUTF8,
// &StringUTF8) gives the method "StringUTF8", the name "QOR_StringUTF8Proc" and the address of a
// wrapper of type QOR_StringUTF8Proc. The implementation is a template argument of QORProc, so
// each pair of type and implementation has a static Proc of its own, and one implementation can
// stand behind several rows: StringUnicode serves both StringUnicode and StringUTF16, and
// ReferenceObject serves the Reference rows of profiles, strings, transforms, settings and both
// kinds of list.
#define QOR_PROC(method, impl) \
  {#method, "QOR_" #method "Proc", QORProcAddress<QOR_##method##Proc>(&QORProc<QOR_##method##Proc, impl>::Proc)}
// No wrapper stands between the broker and the procedure, so nothing fetches the global engine for
// it or catches for it. That suits Initialize, which has to work while the global engine is still
// null, and Terminate, which loads and clears it. A procedure registered this way must be noexcept
// and turn its own failures into codes, as the five used below do.
#define QOR_START2(method, proc) {#method, "QOR_" #method "Proc2", QORProcAddress<QOR_##method##Proc2>(proc)}
// QOR_NIMP2(MonitorProfile) gives "MonitorProfile", "QOR_MonitorProfileProc2" and the shared
// procedure. The procedure type appears only inside the string, so such a row compiles whether or
// not the header declares that type, and the cast is needed because one function without
// parameters fills rows of many signatures. The row keeps its place in the order and in the count,
// so giving the method an implementation later changes its macro and adds an argument, and nothing
// else in the table.
#define QOR_NIMP2(method) {#method, "QOR_" #method "Proc2", reinterpret_cast<DUXProcPtr>(&QORNotImplementedProc)}
#define QOR_NIMP(method) {#method, "QOR_" #method "Proc", reinterpret_cast<DUXProcPtr>(&QORNotImplementedProc)}

// The one list of methods. Methods whose implementation is not part of this build answer
// 'nImp': replace QOR_NIMP by QOR_PROC when a method lands.
const DUXProcTriple kTable[] = {
    QOR_START2(DefaultCallbacks, &DefaultCallbacksProc),
    QOR_START2(Initialize, &InitializeProc),
    QOR_START2(InitializeEx, &InitializeExProc),
    QOR_START2(Terminate, &TerminateProc),
    QOR_PROC2(GetOption, &GetOption),
    QOR_PROC2(SetOption, &SetOption),
    QOR_PROC2(SetPathToDirectCallExternalCMM, &SetPathToDirectCallExternalCMM),
    QOR_PROC2(GetDirectExternalCMMPath, &GetDirectExternalCMMPath),
    QOR_PROC2(PurgeCaches, &PurgeCaches),
    QOR_PROC2(BuildDatabase, &BuildDatabase),
    QOR_PROC2(SetBuildDatabaseUserPrefs, &SetBuildDatabaseUserPrefs),
    QOR_PROC2(MakeProfileList, &MakeProfileList),
    QOR_PROC2(ReferenceProfileList, &ReferenceObject),
    QOR_PROC2(UnReferenceProfileList, &UnReferenceObject),
    QOR_PROC2(ProfileListCount, &ProfileSize),
    QOR_PROC2(ProfileListItemDescription, &ProfileListItemDescription),
    QOR_PROC2(ProfileListItemCode, &ProfileListItemCode),
    QOR_PROC2(ProfileFromDescription, &ProfileFromDescription),
    QOR_PROC2(ProfileFromCode, &ProfileFromCode),
    QOR_PROC2(OutputToInputCode, &OutputToInputCode),
    QOR_PROC2(EngineCount, &EngineCount),
    QOR_PROC2(EngineInfo, &EngineInfo),
    QOR_PROC2(SetEngine, &SetEngine),
    QOR_PROC2(ProfilesMatch, &ProfilesMatch),
    QOR_PROC2(QueryProfile, &QueryProfile),
    QOR_NIMP2(MonitorProfile),
    QOR_PROC2(MainMonitorProfile, &MainMonitorProfile),
    QOR_PROC2(MakeBufferProfile, &MakeBufferProfile),
    QOR_PROC2(MakeRAMProfile, &MakeRAMProfile),
    QOR_PROC2(ValidateProfileHeader, &ValidateHostProfileHeader),
    QOR_PROC2(MakeROMProfile, &MakeROMProfile),
    QOR_PROC2(ReferenceProfile, &ReferenceObject),
    QOR_PROC2(UnReferenceProfile, &UnReferenceObject),
    QOR_PROC2(ProfileSize, &ProfileSize),
    QOR_PROC2(ProfileData, &ProfileData),
    QOR_PROC2(ProfileInputCapable, &ProfileInputCapable),
    QOR_PROC2(ProfileOutputCapable, &ProfileOutputCapable),
    QOR_PROC2(ProfileColorSpace, &ProfileColorSpace),
    QOR_PROC2(ProfileIntent, &ProfileIntent),
    QOR_PROC2(SetProfileIntent, &SetProfileIntent),
    QOR_PROC2(ProfileDescription, &ProfileDescription),
    QOR_PROC2(ProfilesEqual, &ProfilesEqual),
    QOR_PROC2(ProfileFileName, &ProfileFileName),
    QOR_PROC2(ProfileCopyright, &ProfileCopyright),
    QOR_PROC2(ProfileHeader, &ProfileHeader),
    QOR_PROC2(ProfileTagInfo, &ProfileTagInfo),
    QOR_PROC2(ProfileCopyData, &ProfileCopyData),
    QOR_PROC2(SetProfileTag, &SetProfileTag),
    QOR_PROC2(MakeString, &MakeString),
    QOR_PROC2(ReferenceString, &ReferenceObject),
    QOR_PROC2(UnReferenceString, &UnReferenceObject),
    QOR_PROC2(StringASCII, &StringASCII),
    QOR_PROC2(StringUnicode, &StringUnicode),
    QOR_PROC2(MakeColorTransform, &MakeColorTransform),
    QOR_PROC2(MakeGamutTest, &MakeGamutTest),
    QOR_PROC2(ReferenceTransform, &ReferenceObject),
    QOR_PROC2(UnReferenceTransform, &UnReferenceObject),
    QOR_PROC2(LoadTransform, &LoadTransform),
    QOR_PROC2(UnloadTransform, &UnloadTransform),
    QOR_PROC2(TransformColorSpaces, &TransformColorSpaces),
    QOR_PROC2(TransformComponents, &TransformComponents),
    QOR_PROC2(ApplyTransform, &ApplyTransform),
    QOR_PROC2(ApplyGeneral, &ApplyGeneral),
    QOR_NIMP2(ApplyTransformTS),
    QOR_NIMP2(ApplyGeneralTS),
    QOR_PROC2(ConcatTransforms, &ConcatTransforms),
    QOR_PROC2(MergeTransforms, &MergeTransforms),
    QOR_PROC2(OptimizeTransform, &OptimizeTransform),
    QOR_PROC2(MakeCompressXYZ, &HostMakeCompressXYZ),
    QOR_PROC2(MakeExtractChannel, &MakeExtractChannel),
    QOR_PROC2(MakeSubsetChannels, &MakeSubsetChannels),
    QOR_PROC2(MakeSpotMixerXYZ, &MakeSpotMixerXYZ),
    QOR_PROC2(MakeAlphaMixerXYZ, &MakeAlphaMixerXYZ),
    QOR_PROC2(MakeCheckerMixerXYZ, &MakeCheckerMixerXYZ),
    QOR_PROC2(MakeNOPTransform, &MakeNOPTransform),
    QOR_PROC2(MakeTableTransform, &HostMakeTableTransform),
    QOR_PROC2(MakeHDRTransform, &MakeHDRTransform),
    QOR_PROC2(MakeCalRGB, &MakeCalRGB),
    QOR_PROC2(ExtractCalRGB, &ExtractCalRGBProcedure),
    QOR_PROC2(MakeSimpleRGB, &MakeSimpleRGB),
    QOR_PROC2(ExtractSimpleRGB, &ExtractSimpleRGB),
    QOR_PROC2(MakeCalGray, &MakeCalGray),
    QOR_PROC2(ExtractCalGray, &ExtractCalGray),
    QOR_PROC2(MakeCalBlack, &MakeCalBlack),
    QOR_PROC2(ExtractCalBlack, &ExtractCalBlack),
    QOR_PROC2(MakeCalLab, &MakeCalLab),
    QOR_PROC2(ExtractCalLab, &ExtractCalLab),
    QOR_PROC2(MakeCalCMYK, &MakeCalCMYK),
    QOR_PROC2(MakeCallbackCMYK, &MakeCallbackCMYK),
    QOR_NIMP2(MakeCalCSA),
    QOR_NIMP2(ExtractCSA),
    QOR_NIMP2(ExtractCRD),
    QOR_PROC2(MakeSettings, &MakeSettings),
    QOR_PROC2(ReferenceSettings, &ReferenceObject),
    QOR_PROC2(UnReferenceSettings, &UnReferenceObject),
    QOR_PROC2(GetSettingsProfile, &GetSettingsProfile),
    QOR_PROC2(SetSettingsProfile, &SetSettingsProfile),
    QOR_PROC2(GetSettingsString, &GetSettingsString),
    QOR_PROC2(SetSettingsString, &SetSettingsString),
    QOR_PROC2(GetSettingsUnsigned32, &GetSettingsUnsigned32),
    QOR_PROC2(SetSettingsUnsigned32, &SetSettingsUnsigned32),
    QOR_PROC2(LoadSettings, &LoadSettings),
    QOR_PROC2(SaveSettings, &SaveSettings),
    QOR_PROC2(MakePresetList, &MakePresetList),
    QOR_PROC2(ReferencePresetList, &ReferenceObject),
    QOR_PROC2(UnReferencePresetList, &UnReferenceObject),
    QOR_PROC2(PresetListCount, &PresetListCount),
    QOR_PROC2(PresetListItemFile, &PresetListItemFile),
    QOR_PROC2(PresetFileToName, &PresetFileToName),
    QOR_PROC2(PresetDirectory, &PresetDirectory),
    QOR_START2(GetQORGlobals, &GetQORGlobalsProc),
    QOR_PROC2(MakeNullWhiteXYZ, &MakeNullWhiteXYZ),
    QOR_PROC2(MakeTintMixerXYZ, &MakeTintMixerXYZ),
    QOR_PROC2(ProfilesEquivalent, &ProfilesEquivalent),
    QOR_PROC2(SetProfileHeader, &SetProfileHeader),
    QOR_PROC2(StringLocalized, &StringLocalized),
    QOR_PROC2(FindDirectory, &FindDirectory),
    QOR_PROC2(QueryTransform, &QueryTransform),
    QOR_PROC2(ProfileID, &ProfileID),
    QOR_PROC2(ProfileFromID, &ProfileFromID),
    QOR_NIMP2(RestrictJPEG2000),
    QOR_NIMP2(RestrictV2Profile),
    QOR_PROC2(ProfileFromJPXLabParams, &ProfileFromJPXLabParams),
    QOR_PROC2(MakeDPX, &MakeDPX),
    QOR_PROC2(ProfileColorants, &ProfileColorants),
    QOR_PROC(RegisterApplication, &RegisterApplication),
    QOR_PROC(UnRegisterApplication, &UnReferenceObject),
    QOR_PROC(GetCentralConfigState, &GetCentralConfigState),
    QOR_PROC(SetColorWorkflow, &SetColorWorkflow),
    QOR_PROC(GetColorWorkflow, &GetColorWorkflow),
    QOR_PROC(ApplicationCount, &ApplicationCount),
    QOR_PROC(GetApplications, &GetApplications),
    QOR_PROC2(MakeCDMP, &MakeCDMP),
    QOR_PROC2(ProfileOverRange, &ProfileOverRange),
    QOR_PROC2(MakeLinearRGB, &MakeLinearRGB),
    QOR_PROC(MakePrinterProfileList, &MakePrinterProfileList),
    QOR_PROC2(ExtractGamma, &ExtractGamma),
    QOR_PROC(FindDirectoryU, &FindDirectoryU),
    QOR_PROC(LoadSettingsU, &LoadSettingsU),
    QOR_PROC(SaveSettingsU, &SaveSettingsU),
    QOR_PROC(PresetListItemFileAndNameU, &PresetListItemFileAndNameU),
    QOR_PROC(GetColorWorkflowU, &GetColorWorkflowU),
    QOR_PROC(SetColorWorkflowU, &SetColorWorkflowU),
    QOR_PROC(MonitorProfileN, &MonitorProfileN),
    QOR_PROC(MakeStringUTF8, &MakeStringUTF8),
    QOR_PROC(MakeStringUTF16, &MakeStringUTF16),
    QOR_PROC(StringUTF8, &StringUTF8),
    QOR_PROC(StringUTF16, &StringUnicode),
    QOR_PROC(MakeDeviceLinkFromLUT, &MakeDeviceLinkFromLUT),
    QOR_PROC(MakeDeviceLinkFromLUTBuffer, &MakeDeviceLinkFromLUTBuffer),
    QOR_PROC2(ProfileFromJPXJabParams, &ProfileFromJPXJabParams),
    QOR_NIMP2(MakeCineon),
};

#undef QOR_PROC2
#undef QOR_PROC
#undef QOR_START2
#undef QOR_NIMP2
#undef QOR_NIMP

// RegisterQORInterface2 and users of QORInterface2Table walk the rows by the header's constant,
// not by the array's size. Adding or removing a row without changing that constant stops the build
// here, where it would otherwise leave the last row unregistered or read beyond the end. The check
// covers the number of rows alone; their order and spelling rest on the list itself.
static_assert(sizeof kTable / sizeof kTable[0] == kQORInterface2Count);

}  // namespace

// The array is static and constant, so the pointer stays good while the library is loaded and the
// caller has nothing to free. No sentinel row ends it: the length is kQORInterface2Count.
const DUXProcTriple* QORInterface2Table() noexcept { return kTable; }

// Needs the broker's interfaces, so AcquireAndRegister calls it after AcquireHostInterfaces has
// succeeded. The zero that RegisterProcs gives for a refusal becomes false, which lets the
// start-up code chain this table with the other two and stop at the first that fails.
bool RegisterQORInterface2() { return RegisterProcs(kTable, kQORInterface2Count, QOR_INTERFACE2_NAME) != 0; }
