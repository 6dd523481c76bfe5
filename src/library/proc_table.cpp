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
#include "synthesis/lut_procs.h"
#include "synthesis/preset_profile_procs.h"
#include "system/monitor_profile.h"
#include "transform/profile_match_proc.h"
#include "transform/transform_procs.h"

uint32_t QORNotImplementedProc() noexcept { return QOR_ERR_NIMP; }

namespace {

// A method's procedure name is built from its name: "QOR_" M "Proc2", or "QOR_" M "Proc".
#define QOR_PROC2(method, proc) {#method, "QOR_" #method "Proc2", reinterpret_cast<DUXProcPtr>(proc)}
#define QOR_PROC(method, proc) {#method, "QOR_" #method "Proc", reinterpret_cast<DUXProcPtr>(proc)}

// Methods whose implementation is not part of this build answer 'nImp'.
constexpr auto kNotImplemented = &QORNotImplementedProc;

// The one list of methods: replace kNotImplemented by a method's procedure when it lands.
const DUXProcTriple kTable[] = {
    QOR_PROC2(DefaultCallbacks, &DefaultCallbacksProc),
    QOR_PROC2(Initialize, &InitializeProc),
    QOR_PROC2(InitializeEx, &InitializeExProc),
    QOR_PROC2(Terminate, &TerminateProc),
    QOR_PROC2(GetOption, QORProc<&GetOption>::Proc),
    QOR_PROC2(SetOption, QORProc<&SetOption>::Proc),
    QOR_PROC2(SetPathToDirectCallExternalCMM, kNotImplemented),
    QOR_PROC2(GetDirectExternalCMMPath, kNotImplemented),
    QOR_PROC2(PurgeCaches, QORProc<&PurgeCaches>::Proc),
    QOR_PROC2(BuildDatabase, kNotImplemented),
    QOR_PROC2(SetBuildDatabaseUserPrefs, kNotImplemented),
    QOR_PROC2(MakeProfileList, kNotImplemented),
    QOR_PROC2(ReferenceProfileList, QORProc<&ReferenceObject>::Proc),
    QOR_PROC2(UnReferenceProfileList, QORProc<&UnReferenceObject>::Proc),
    QOR_PROC2(ProfileListCount, QORProc<&ProfileSize>::Proc),
    QOR_PROC2(ProfileListItemDescription, kNotImplemented),
    QOR_PROC2(ProfileListItemCode, kNotImplemented),
    QOR_PROC2(ProfileFromDescription, kNotImplemented),
    QOR_PROC2(ProfileFromCode, QORProc<&ProfileFromCode>::Proc),
    QOR_PROC2(OutputToInputCode, QORProc<&OutputToInputCode>::Proc),
    QOR_PROC2(EngineCount, kNotImplemented),
    QOR_PROC2(EngineInfo, kNotImplemented),
    QOR_PROC2(SetEngine, kNotImplemented),
    QOR_PROC2(ProfilesMatch, QORProc<&ProfilesMatch>::Proc),
    QOR_PROC2(QueryProfile, QORProc<&QueryProfile>::Proc),
    QOR_PROC2(MonitorProfile, kNotImplemented),
    QOR_PROC2(MainMonitorProfile, QORProc<&MainMonitorProfile>::Proc),
    QOR_PROC2(MakeBufferProfile, QORProc<&MakeBufferProfile>::Proc),
    QOR_PROC2(MakeRAMProfile, QORProc<&MakeRAMProfile>::Proc),
    QOR_PROC2(ValidateProfileHeader, QORProc<&ValidateHostProfileHeader>::Proc),
    QOR_PROC2(MakeROMProfile, QORProc<&MakeROMProfile>::Proc),
    QOR_PROC2(ReferenceProfile, QORProc<&ReferenceObject>::Proc),
    QOR_PROC2(UnReferenceProfile, QORProc<&UnReferenceObject>::Proc),
    QOR_PROC2(ProfileSize, QORProc<&ProfileSize>::Proc),
    QOR_PROC2(ProfileData, QORProc<&ProfileData>::Proc),
    QOR_PROC2(ProfileInputCapable, QORProc<&ProfileInputCapable>::Proc),
    QOR_PROC2(ProfileOutputCapable, QORProc<&ProfileOutputCapable>::Proc),
    QOR_PROC2(ProfileColorSpace, QORProc<&ProfileColorSpace>::Proc),
    QOR_PROC2(ProfileIntent, QORProc<&ProfileIntent>::Proc),
    QOR_PROC2(SetProfileIntent, QORProc<&SetProfileIntent>::Proc),
    QOR_PROC2(ProfileDescription, QORProc<&ProfileDescription>::Proc),
    QOR_PROC2(ProfilesEqual, QORProc<&ProfilesEqual>::Proc),
    QOR_PROC2(ProfileFileName, QORProc<&ProfileFileName>::Proc),
    QOR_PROC2(ProfileCopyright, QORProc<&ProfileCopyright>::Proc),
    QOR_PROC2(ProfileHeader, QORProc<&ProfileHeader>::Proc),
    QOR_PROC2(ProfileTagInfo, QORProc<&ProfileTagInfo>::Proc),
    QOR_PROC2(ProfileCopyData, QORProc<&ProfileCopyData>::Proc),
    QOR_PROC2(SetProfileTag, QORProc<&SetProfileTag>::Proc),
    QOR_PROC2(MakeString, QORProc<&MakeString>::Proc),
    QOR_PROC2(ReferenceString, QORProc<&ReferenceObject>::Proc),
    QOR_PROC2(UnReferenceString, QORProc<&UnReferenceObject>::Proc),
    QOR_PROC2(StringASCII, QORProc<&StringASCII>::Proc),
    QOR_PROC2(StringUnicode, QORProc<&StringUnicode>::Proc),
    QOR_PROC2(MakeColorTransform, QORProc<&MakeColorTransform>::Proc),
    QOR_PROC2(MakeGamutTest, QORProc<&MakeGamutTest>::Proc),
    QOR_PROC2(ReferenceTransform, QORProc<&ReferenceObject>::Proc),
    QOR_PROC2(UnReferenceTransform, QORProc<&UnReferenceObject>::Proc),
    QOR_PROC2(LoadTransform, QORProc<&LoadTransform>::Proc),
    QOR_PROC2(UnloadTransform, QORProc<&UnloadTransform>::Proc),
    QOR_PROC2(TransformColorSpaces, QORProc<&TransformColorSpaces>::Proc),
    QOR_PROC2(TransformComponents, QORProc<&TransformComponents>::Proc),
    QOR_PROC2(ApplyTransform, QORProc<&ApplyTransform>::Proc),
    QOR_PROC2(ApplyGeneral, QORProc<&ApplyGeneral>::Proc),
    QOR_PROC2(ApplyTransformTS, kNotImplemented),
    QOR_PROC2(ApplyGeneralTS, kNotImplemented),
    QOR_PROC2(ConcatTransforms, QORProc<&ConcatTransforms>::Proc),
    QOR_PROC2(MergeTransforms, QORProc<&MergeTransforms>::Proc),
    QOR_PROC2(OptimizeTransform, QORProc<&OptimizeTransform>::Proc),
    QOR_PROC2(MakeCompressXYZ, QORProc<&HostMakeCompressXYZ>::Proc),
    QOR_PROC2(MakeExtractChannel, QORProc<&MakeExtractChannel>::Proc),
    QOR_PROC2(MakeSubsetChannels, QORProc<&MakeSubsetChannels>::Proc),
    QOR_PROC2(MakeSpotMixerXYZ, QORProc<&MakeSpotMixerXYZ>::Proc),
    QOR_PROC2(MakeAlphaMixerXYZ, QORProc<&MakeAlphaMixerXYZ>::Proc),
    QOR_PROC2(MakeCheckerMixerXYZ, QORProc<&MakeCheckerMixerXYZ>::Proc),
    QOR_PROC2(MakeNOPTransform, QORProc<&MakeNOPTransform>::Proc),
    QOR_PROC2(MakeTableTransform, QORProc<&HostMakeTableTransform>::Proc),
    QOR_PROC2(MakeHDRTransform, QORProc<&MakeHDRTransform>::Proc),
    QOR_PROC2(MakeCalRGB, QORProc<&MakeCalRGB>::Proc),
    QOR_PROC2(ExtractCalRGB, kNotImplemented),
    QOR_PROC2(MakeSimpleRGB, QORProc<&MakeSimpleRGB>::Proc),
    QOR_PROC2(ExtractSimpleRGB, kNotImplemented),
    QOR_PROC2(MakeCalGray, QORProc<&MakeCalGray>::Proc),
    QOR_PROC2(ExtractCalGray, kNotImplemented),
    QOR_PROC2(MakeCalBlack, QORProc<&MakeCalBlack>::Proc),
    QOR_PROC2(ExtractCalBlack, kNotImplemented),
    QOR_PROC2(MakeCalLab, kNotImplemented),
    QOR_PROC2(ExtractCalLab, kNotImplemented),
    QOR_PROC2(MakeCalCMYK, kNotImplemented),
    QOR_PROC2(MakeCallbackCMYK, kNotImplemented),
    QOR_PROC2(MakeCalCSA, kNotImplemented),
    QOR_PROC2(ExtractCSA, kNotImplemented),
    QOR_PROC2(ExtractCRD, kNotImplemented),
    QOR_PROC2(MakeSettings, kNotImplemented),
    QOR_PROC2(ReferenceSettings, QORProc<&ReferenceObject>::Proc),
    QOR_PROC2(UnReferenceSettings, QORProc<&UnReferenceObject>::Proc),
    QOR_PROC2(GetSettingsProfile, kNotImplemented),
    QOR_PROC2(SetSettingsProfile, kNotImplemented),
    QOR_PROC2(GetSettingsString, kNotImplemented),
    QOR_PROC2(SetSettingsString, kNotImplemented),
    QOR_PROC2(GetSettingsUnsigned32, kNotImplemented),
    QOR_PROC2(SetSettingsUnsigned32, kNotImplemented),
    QOR_PROC2(LoadSettings, kNotImplemented),
    QOR_PROC2(SaveSettings, kNotImplemented),
    QOR_PROC2(MakePresetList, kNotImplemented),
    QOR_PROC2(ReferencePresetList, QORProc<&ReferenceObject>::Proc),
    QOR_PROC2(UnReferencePresetList, QORProc<&UnReferenceObject>::Proc),
    QOR_PROC2(PresetListCount, kNotImplemented),
    QOR_PROC2(PresetListItemFile, kNotImplemented),
    QOR_PROC2(PresetFileToName, kNotImplemented),
    QOR_PROC2(PresetDirectory, kNotImplemented),
    QOR_PROC2(GetQORGlobals, &GetQORGlobalsProc),
    QOR_PROC2(MakeNullWhiteXYZ, QORProc<&MakeNullWhiteXYZ>::Proc),
    QOR_PROC2(MakeTintMixerXYZ, QORProc<&MakeTintMixerXYZ>::Proc),
    QOR_PROC2(ProfilesEquivalent, QORProc<&ProfilesEquivalent>::Proc),
    QOR_PROC2(SetProfileHeader, QORProc<&SetProfileHeader>::Proc),
    QOR_PROC2(StringLocalized, QORProc<&StringLocalized>::Proc),
    QOR_PROC2(FindDirectory, kNotImplemented),
    QOR_PROC2(QueryTransform, QORProc<&QueryTransform>::Proc),
    QOR_PROC2(ProfileID, QORProc<&ProfileID>::Proc),
    QOR_PROC2(ProfileFromID, kNotImplemented),
    QOR_PROC2(RestrictJPEG2000, kNotImplemented),
    QOR_PROC2(RestrictV2Profile, kNotImplemented),
    QOR_PROC2(ProfileFromJPXLabParams, QORProc<&ProfileFromJPXLabParams>::Proc),
    QOR_PROC2(MakeDPX, QORProc<&MakeDPX>::Proc),
    QOR_PROC2(ProfileColorants, QORProc<&ProfileColorants>::Proc),
    QOR_PROC(RegisterApplication, kNotImplemented),
    QOR_PROC(UnRegisterApplication, QORProc<&UnReferenceObject>::Proc),
    QOR_PROC(GetCentralConfigState, kNotImplemented),
    QOR_PROC(SetColorWorkflow, kNotImplemented),
    QOR_PROC(GetColorWorkflow, kNotImplemented),
    QOR_PROC(ApplicationCount, kNotImplemented),
    QOR_PROC(GetApplications, kNotImplemented),
    QOR_PROC2(MakeCDMP, kNotImplemented),
    QOR_PROC2(ProfileOverRange, QORProc<&ProfileOverRange>::Proc),
    QOR_PROC2(MakeLinearRGB, kNotImplemented),
    QOR_PROC(MakePrinterProfileList, kNotImplemented),
    QOR_PROC2(ExtractGamma, kNotImplemented),
    QOR_PROC(FindDirectoryU, kNotImplemented),
    QOR_PROC(LoadSettingsU, kNotImplemented),
    QOR_PROC(SaveSettingsU, kNotImplemented),
    QOR_PROC(PresetListItemFileAndNameU, kNotImplemented),
    QOR_PROC(GetColorWorkflowU, kNotImplemented),
    QOR_PROC(SetColorWorkflowU, kNotImplemented),
    QOR_PROC(MonitorProfileN, kNotImplemented),
    QOR_PROC(MakeStringUTF8, QORProc<&MakeStringUTF8>::Proc),
    QOR_PROC(MakeStringUTF16, QORProc<&MakeStringUTF16>::Proc),
    QOR_PROC(StringUTF8, QORProc<&StringUTF8>::Proc),
    QOR_PROC(StringUTF16, QORProc<&StringUnicode>::Proc),
    QOR_PROC(MakeDeviceLinkFromLUT, QORProc<&MakeDeviceLinkFromLUT>::Proc),
    QOR_PROC(MakeDeviceLinkFromLUTBuffer, QORProc<&MakeDeviceLinkFromLUTBuffer>::Proc),
    QOR_PROC2(ProfileFromJPXJabParams, QORProc<&ProfileFromJPXJabParams>::Proc),
    QOR_PROC2(MakeCineon, kNotImplemented),
};

#undef QOR_PROC2
#undef QOR_PROC

static_assert(sizeof kTable / sizeof kTable[0] == kQORInterface2Count);

}  // namespace

const DUXProcTriple* QORInterface2Table() noexcept { return kTable; }

bool RegisterQORInterface2() { return RegisterProcs(kTable, kQORInterface2Count, QOR_INTERFACE2_NAME) != 0; }
