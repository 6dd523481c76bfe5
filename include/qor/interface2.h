/* Procedures of "QORInterface2", fetched from the broker by (interface "QORInterface2",
 * method, procedure name). A procedure name is "QOR_" + method + "Proc2" (a few end in
 * "Proc", marked below). Every procedure returns 0 or a four-character error code. */
#ifndef QOR_INTERFACE2_H
#define QOR_INTERFACE2_H

#include <stddef.h>
#include <stdint.h>

#include "qor/buffers.h"
#include "qor/calibration.h"
#include "qor/callbacks.h"
#include "qor/errors.h"
#include "qor/options.h"
#include "qor/qor.h"
#include "qor/static_assert.h"

#ifndef __cplusplus
#include <uchar.h> /* char16_t */
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define QOR_INTERFACE2_NAME "QORInterface2"
#define QOR_INTERFACE2_METHOD_COUNT 152u

/* Engine objects, as the host holds them: one reference each, released with the matching
 * UnReference procedure. */
typedef struct QORProfileOpaque* QORProfileRef;
typedef struct QORProfileListOpaque* QORProfileListRef;
typedef struct QORStringOpaque* QORStringRef;
typedef struct QORTransformOpaque* QORTransformRef;
typedef struct QORSettingsOpaque* QORSettingsRef;
typedef struct QORPresetListOpaque* QORPresetListRef;
typedef struct QORApplicationOpaque* QORApplicationRef;
/* Any engine object, for the procedures that accept every kind. */
typedef void* QORObjectRef;

/* Start-up and shutdown: DefaultCallbacks fills a record of version 1, 2 or 3 ('ver '
 * otherwise); Initialize and InitializeEx create the engine every procedure works on. */
typedef uint32_t (*QOR_DefaultCallbacksProc2)(QORCallbacks* record, uint32_t version);
typedef uint32_t (*QOR_InitializeProc2)(const QORCallbacks* callbacks);
typedef uint32_t (*QOR_InitializeExProc2)(const QORCallbacks* callbacks, const QOROptionList* options);
typedef uint32_t (*QOR_TerminateProc2)(void);
/* The engine the procedures work on; 'gen ' (and null) when there is none. */
typedef uint32_t (*QOR_GetQORGlobalsProc2)(QOREngineRef* outEngine);

/* Engine options; GetOption accepts a null out. */
typedef uint32_t (*QOR_GetOptionProc2)(uint32_t code, uint32_t* outValue);
typedef uint32_t (*QOR_SetOptionProc2)(uint32_t code, uint32_t value);

/* The direct external CMM library: an absolute path (null: none); a later path makes the
 * library load again at its next use. GetDirectExternalCMMPath leaves its out untouched until
 * a path was set. */
typedef uint32_t (*QOR_SetPathToDirectCallExternalCMMProc2)(QORStringRef path);
typedef uint32_t (*QOR_GetDirectExternalCMMPathProc2)(QORStringRef* outPath);

/* The engines transforms can be built with: (kind, CMM identifier) with a display name (one
 * reference for the caller; any out may be null). SetEngine chooses one ('uCMS' for a kind
 * the list lacks) and rebuilds the transforms made with 'SetE', calling progress (may be
 * null) before each with the index from 0 and the total; 0 from it stops with 'abrt'. */
typedef uint32_t (*QOREngineProgressProc)(uint32_t index, uint32_t total, void* refcon);
typedef uint32_t (*QOR_EngineCountProc2)(uint32_t* outCount);
typedef uint32_t (*QOR_EngineInfoProc2)(uint32_t index, QORStringRef* outName, uint32_t* outKind, uint32_t* outCMM);
typedef uint32_t (*QOR_SetEngineProc2)(uint32_t kind, uint32_t cmm, QOREngineProgressProc progress, void* refcon);

/* Unloads cached working data, least recently used first, until bytes (0: all) are freed. */
typedef uint32_t (*QOR_PurgeCachesProc2)(uint32_t bytes, uint32_t* outFreed);

/* The database of installed profiles. BuildDatabase makes it, or refreshes it when the
 * installed files changed; the progress procedure (may be null) is called once per profile
 * file opened, with the index from 0 and the number of files, and aborts the build with
 * 'abrt' when it returns 0. The user folders are scanned first (count 0: none); with
 * onlyUserFolders set and at least one folder, they alone. ProfileFromID refuses an all-zero
 * ID ('parm'); both look-ups give 'misP' (and null) when nothing matches. */
typedef uint32_t (*QORDatabaseProgressProc)(uint32_t index, uint32_t total, void* refcon);
typedef uint32_t (*QOR_BuildDatabaseProc2)(QORDatabaseProgressProc progress, void* refcon);
typedef uint32_t (*QOR_SetBuildDatabaseUserPrefsProc2)(QORStringRef* folders, uint32_t count,
                                                      uint8_t onlyUserFolders);
typedef uint32_t (*QOR_ProfileFromIDProc2)(QORProfileRef* outProfile, const uint8_t id[16]);
typedef uint32_t (*QOR_ProfileFromDescriptionProc2)(QORProfileRef* outProfile, QORStringRef description);
/* Lists of installed profiles by kind ('rStd', 'cOut', ...; 'gen ' for an unknown kind), and
 * the profiles associated with a printer with the index of its current one (0xFFFFFFFF when
 * there is none; a null list and 0xFFFFFFFF on failure). Items are read by index ('parm' at
 * or beyond the count); an item's description comes with one reference for the caller. */
typedef uint32_t (*QOR_MakeProfileListProc2)(QORProfileListRef* outList, uint32_t kind);
/* Procedure name "QOR_MakePrinterProfileListProc". */
typedef uint32_t (*QOR_MakePrinterProfileListProc)(QORProfileListRef* outList, uint32_t* outCurrentIndex,
                                                   QORStringRef printer);
typedef uint32_t (*QOR_ProfileListItemCodeProc2)(QORProfileListRef list, uint32_t index, uint32_t* outCode);
typedef uint32_t (*QOR_ProfileListItemDescriptionProc2)(QORProfileListRef list, uint32_t index,
                                                       QORStringRef* outDescription);

/* Reference counting; each procedure accepts any object of the engine, and the methods of
 * every kind share one procedure. */
typedef uint32_t (*QOR_ReferenceProfileListProc2)(QORObjectRef list);
typedef uint32_t (*QOR_UnReferenceProfileListProc2)(QORObjectRef list);
typedef uint32_t (*QOR_ReferenceProfileProc2)(QORObjectRef profile);
typedef uint32_t (*QOR_UnReferenceProfileProc2)(QORObjectRef profile);
typedef uint32_t (*QOR_ReferenceStringProc2)(QORObjectRef string);
typedef uint32_t (*QOR_UnReferenceStringProc2)(QORObjectRef string);
typedef uint32_t (*QOR_ReferenceTransformProc2)(QORObjectRef transform);
typedef uint32_t (*QOR_UnReferenceTransformProc2)(QORObjectRef transform);
typedef uint32_t (*QOR_ReferenceSettingsProc2)(QORObjectRef settings);
typedef uint32_t (*QOR_UnReferenceSettingsProc2)(QORObjectRef settings);
typedef uint32_t (*QOR_ReferencePresetListProc2)(QORObjectRef list);
typedef uint32_t (*QOR_UnReferencePresetListProc2)(QORObjectRef list);
/* Procedure name "QOR_UnRegisterApplicationProc". */
typedef uint32_t (*QOR_UnRegisterApplicationProc)(QORObjectRef application);

/* A profile's size in bytes; a profile list's item count. One procedure serves both and
 * refuses objects of other kinds with 'gen '. */
typedef uint32_t (*QOR_ProfileSizeProc2)(QORObjectRef profile, uint32_t* outSize);
typedef uint32_t (*QOR_ProfileListCountProc2)(QORObjectRef list, uint32_t* outCount);

/* The 128-byte ICC profile header with every numeric field in host byte order; the ID and
 * the reserved bytes as stored. */
typedef struct QORProfileHeaderRecord {
  uint32_t size;
  uint32_t cmm;
  uint32_t version; /* most significant byte: major version */
  uint32_t deviceClass;
  uint32_t colorSpace;
  uint32_t pcs;
  uint16_t date[6]; /* year, month, day, hour, minute, second */
  uint32_t signature; /* 'acsp' */
  uint32_t platform;
  uint32_t flags;
  uint32_t manufacturer;
  uint32_t model;
  uint32_t attributes[2];
  uint32_t intent;
  int32_t illuminant[3]; /* X, Y, Z as s15Fixed16 */
  uint32_t creator;
  uint8_t id[16];
  uint8_t reserved[28];
} QORProfileHeaderRecord;

/* Colorants of a profile: count (the channel count, at most 15) entries of a NUL-terminated
 * name and L, a, b in the 8-bit Lab encoding of the 'plab' packing. */
#define QOR_MAX_COLORANTS 15
typedef struct QORColorantEntry {
  char name[32];
  uint8_t unused;
  uint8_t L, a, b;
} QORColorantEntry;
typedef struct QORColorantRecord {
  uint32_t count;
  QORColorantEntry entries[QOR_MAX_COLORANTS];
} QORColorantRecord;

QOR_STATIC_ASSERT(sizeof(QORProfileHeaderRecord) == 128, "QORProfileHeaderRecord layout");
QOR_STATIC_ASSERT(offsetof(QORProfileHeaderRecord, date) == 24, "QORProfileHeaderRecord layout");
QOR_STATIC_ASSERT(offsetof(QORProfileHeaderRecord, signature) == 36, "QORProfileHeaderRecord layout");
QOR_STATIC_ASSERT(offsetof(QORProfileHeaderRecord, intent) == 64, "QORProfileHeaderRecord layout");
QOR_STATIC_ASSERT(offsetof(QORProfileHeaderRecord, illuminant) == 68, "QORProfileHeaderRecord layout");
QOR_STATIC_ASSERT(offsetof(QORProfileHeaderRecord, creator) == 80, "QORProfileHeaderRecord layout");
QOR_STATIC_ASSERT(offsetof(QORProfileHeaderRecord, id) == 84, "QORProfileHeaderRecord layout");
QOR_STATIC_ASSERT(offsetof(QORProfileHeaderRecord, reserved) == 100, "QORProfileHeaderRecord layout");
QOR_STATIC_ASSERT(sizeof(QORColorantEntry) == 36, "QORColorantEntry layout");
QOR_STATIC_ASSERT(offsetof(QORColorantEntry, L) == 33, "QORColorantEntry layout");
QOR_STATIC_ASSERT(offsetof(QORColorantRecord, entries) == 4, "QORColorantRecord layout");
QOR_STATIC_ASSERT(sizeof(QORColorantRecord) == 4 + 36 * QOR_MAX_COLORANTS, "QORColorantRecord layout");

/* Profiles from bytes. MakeBufferProfile copies size bytes (at least the header's size);
 * MakeRAMProfile copies as many bytes as the header's size field gives; MakeROMProfile keeps
 * using the caller's bytes, which must stay alive and unchanged while the profile lives. */
typedef uint32_t (*QOR_MakeBufferProfileProc2)(QORProfileRef* outProfile, const void* bytes, uint32_t size);
typedef uint32_t (*QOR_MakeRAMProfileProc2)(QORProfileRef* outProfile, const void* bytes);
typedef uint32_t (*QOR_MakeROMProfileProc2)(QORProfileRef* outProfile, const void* bytes);
/* Device links from LUT files (cube, 3dl, 1dl, csp, look), RGB to RGB. The file procedure
 * takes the format code ('cube', '3dl ', '3dls', '1dls', 'csp ', 'look'; 0 lets the extension
 * decide); the buffer procedure chooses by the extension of the file name. The description
 * may be null (the file name then describes the link); the option list overlays 'lpo ' and
 * 'lto '. Procedure names end in "Proc". */
typedef uint32_t (*QOR_MakeDeviceLinkFromLUTProc)(QORProfileRef* outProfile, QORStringRef path, uint32_t format,
                                                  QORStringRef description, const QOROptionList* options);
typedef uint32_t (*QOR_MakeDeviceLinkFromLUTBufferProc)(QORProfileRef* outProfile, const void* bytes,
                                                        uint32_t count, QORStringRef fileName,
                                                        QORStringRef description,
                                                        const QOROptionList* options);
/* Profiles from calibration records: version 2.1 matrix/TRC display profiles ('mntr' RGB or
 * GRAY) and a black-ink output profile ('prtr' GRAY). Intent 4 is written as 1; the
 * description may be null. 'parm' for a null out or record, or for parameters that give no
 * profile; the out is null after every failure but a null out. */
typedef uint32_t (*QOR_MakeCalRGBProc2)(QORProfileRef* outProfile, const CalRGBParams* params, uint32_t intent,
                                        QORStringRef description);
typedef uint32_t (*QOR_MakeSimpleRGBProc2)(QORProfileRef* outProfile, const SimpleRGBParams* params,
                                           uint32_t intent, QORStringRef description);
typedef uint32_t (*QOR_MakeCalGrayProc2)(QORProfileRef* outProfile, const CalGrayParams* params, uint32_t intent,
                                         QORStringRef description);
typedef uint32_t (*QOR_MakeCalBlackProc2)(QORProfileRef* outProfile, const CalBlackParams* params,
                                          uint32_t intent, QORStringRef description);
/* Calibration parameters derived from a profile (RGB, GRAY or Lab, over PCS XYZ or Lab).
 * The flag, when given, tells whether the parameters reproduce the profile exactly. 'parm'
 * for a null record; every failure but 'memF', 'stkF' and 'scrF' is 'bPro'. A black ramp
 * record brings its own entries (width 1 or 2, 3 to 4097 of them); only they are written.
 * ExtractGamma: mode 0 the green gamma of the chromaticity description, else the profile's
 * own green curve. */
typedef uint32_t (*QOR_ExtractCalRGBProc2)(QORProfileRef profile, CalRGBParams* params, uint8_t* exact);
typedef uint32_t (*QOR_ExtractSimpleRGBProc2)(QORProfileRef profile, SimpleRGBParams* params, uint8_t* exact);
typedef uint32_t (*QOR_ExtractCalGrayProc2)(QORProfileRef profile, CalGrayParams* params, uint8_t* exact);
typedef uint32_t (*QOR_ExtractCalLabProc2)(QORProfileRef profile, CalLabParams* params, uint8_t* exact);
typedef uint32_t (*QOR_ExtractCalBlackProc2)(QORProfileRef profile, CalBlackParams* params, uint32_t* straight);
typedef uint32_t (*QOR_ExtractGammaProc2)(QORProfileRef profile, double* gamma, uint32_t mode);
/* The linear-gamma form of an RGB profile (its derived primaries and white, gammas of 1):
 * 'uPro' for a source that is not RGB; the description may be null. */
typedef uint32_t (*QOR_MakeLinearRGBProc2)(QORProfileRef source, QORProfileRef* outProfile,
                                           QORStringRef description);
/* Lut-based profiles from records (version 2.1): a Lab abstract profile clipping a* and b* to
 * the record's ranges; a CMYK input profile interpolated between the sixteen measured ink
 * combinations (the last argument must be 0); a CMYK profile filled by the host's conversions
 * during the call. Intent 4 is written as 1; the out is null after every failure but a null out.
 * 'parm' also for a paper without Bradford adaptation, grids outside 2..255 points and curves
 * of more than 65535 entries; 'bPro' for tables that would pass the 4 GB a profile holds. */
typedef uint32_t (*QOR_MakeCalLabProc2)(QORProfileRef* outProfile, const CalLabParams* params, uint32_t intent,
                                        QORStringRef description);
typedef uint32_t (*QOR_MakeCalCMYKProc2)(QORProfileRef* outProfile, const CalCMYKParams* params, uint32_t intent,
                                         QORStringRef description, uint32_t reserved);
typedef uint32_t (*QOR_MakeCallbackCMYKProc2)(QORProfileRef* outProfile, const CallbackCMYKParams* params,
                                              uint32_t intent, QORStringRef description);
/* An ICC profile converted from a device-model (WCS) profile file (UTF-8 path). Linux has no
 * converter: 'uPro'; 'parm' for a null out or path. */
typedef uint32_t (*QOR_MakeCDMPProc2)(QORProfileRef* outProfile, const char* path);
/* JPEG 2000 colour declarations: a version 4.0 '3CLR' input profile from CIELab bit depths
 * (three bytes, L, a, b) and an optional parameter record; and, for Jab, the built-in Lab D50
 * profile whatever the parameters (the first pointer must not be null, the second is not
 * read). 'parm' for a null out or bits and for declarations that give no profile. */
typedef uint32_t (*QOR_ProfileFromJPXLabParamsProc2)(QORProfileRef* outProfile, const uint8_t* bits,
                                                     const JPXLabParams* params);
typedef uint32_t (*QOR_ProfileFromJPXJabParamsProc2)(QORProfileRef* outProfile, const void* first,
                                                     const void* second);
/* Film profiles: 'ginp' printing density, 'gtht' theater preview; 'parm' for another code,
 * 'misP' when the theater-preview profile is not installed. */
typedef uint32_t (*QOR_MakeDPXProc2)(QORProfileRef* outProfile, uint32_t code);
/* Profiles by four-character code: built-in codes ('sRGB', 'LD50', ...) and 'mRGB' for the main
 * monitor; 'uPrC' when the code names no profile, 'parm' for 'wCMY', 'wGry' and 'wRGB'. */
typedef uint32_t (*QOR_ProfileFromCodeProc2)(QORProfileRef* outProfile, uint32_t code);
/* Monitor profiles: the profile the display carries (on X11 the root window's _ICC_PROFILE,
 * _ICC_PROFILE_n for screen n), else the machine registry's "Monitor Profile" fallback, else
 * the built-in sRGB profile; the main monitor's must be RGB. With option 'vMon' the profile
 * must also pass the monitor test. Resource errors come back with the out null. The named
 * form takes an X display name (":0.1"); null, "DISPLAY", "display" and "Display" name the
 * main display, and a display that cannot be opened gives the sRGB answer. */
typedef uint32_t (*QOR_MainMonitorProfileProc2)(QORProfileRef* outProfile);
typedef uint32_t (*QOR_MonitorProfileNProc)(QORProfileRef* outProfile, const char* deviceName);
/* Leaves the code as it is. */
typedef uint32_t (*QOR_OutputToInputCodeProc2)(uint32_t* code);
/* Stores the size field of the bytes, then 0, or 'bPro' without 'acsp' or below 128 bytes. */
typedef uint32_t (*QOR_ValidateProfileHeaderProc2)(uint32_t* outSize, const void* bytes);

/* Profile bytes: all ProfileSize bytes, or length bytes at offset. */
typedef uint32_t (*QOR_ProfileDataProc2)(QORProfileRef profile, void* destination);
typedef uint32_t (*QOR_ProfileCopyDataProc2)(QORProfileRef profile, uint32_t offset, uint32_t length,
                                             void* destination);
typedef uint32_t (*QOR_ProfileHeaderProc2)(QORProfileRef profile, QORProfileHeaderRecord* outHeader);
/* Offset and size of the first tag with the signature, 0 when absent; either out may be null. */
typedef uint32_t (*QOR_ProfileTagInfoProc2)(QORProfileRef profile, uint32_t signature, uint32_t* outOffset,
                                            uint32_t* outSize);
typedef uint32_t (*QOR_ProfileIDProc2)(QORProfileRef profile, uint8_t outID[16]);

/* Properties: 0 or 1, header fields, 'mwpy' or 0 for over-range whites. */
typedef uint32_t (*QOR_ProfileInputCapableProc2)(QORProfileRef profile, uint32_t* outCapable);
typedef uint32_t (*QOR_ProfileOutputCapableProc2)(QORProfileRef profile, uint32_t* outCapable);
typedef uint32_t (*QOR_ProfileColorSpaceProc2)(QORProfileRef profile, uint32_t* outSpace);
typedef uint32_t (*QOR_ProfileIntentProc2)(QORProfileRef profile, uint32_t* outIntent);
typedef uint32_t (*QOR_ProfileOverRangeProc2)(QORProfileRef profile, uint32_t* outCode);
typedef uint32_t (*QOR_ProfileColorantsProc2)(QORProfileRef profile, QORColorantRecord* outColorants);
/* Selectors 'enW0', 'pVer', 'spIK', 'spPW', 'vMon'; 'uQry' for others. */
typedef uint32_t (*QOR_QueryProfileProc2)(QORProfileRef profile, uint32_t selector, uint32_t* outValue);

/* Texts, as new string objects. ProfileFileName gives 'fnf ' for profiles not read from files. */
typedef uint32_t (*QOR_ProfileDescriptionProc2)(QORProfileRef profile, QORStringRef* outString);
typedef uint32_t (*QOR_ProfileCopyrightProc2)(QORProfileRef profile, QORStringRef* outString);
typedef uint32_t (*QOR_ProfileFileNameProc2)(QORProfileRef profile, QORStringRef* outString);

/* String objects from ASCII and/or UTF-16 text, from UTF-16 or from UTF-8 text (at least one
 * text for MakeString). The readers copy the text and its terminator into a buffer of
 * capacity units (bytes for ASCII and UTF-8) and store that count; 'strO' when it is cut.
 * Either the buffer or the count may be null, not both. Procedure names of the UTF-8 and
 * UTF-16 forms end in "Proc". */
typedef uint32_t (*QOR_MakeStringProc2)(QORStringRef* outString, const char* ascii, const char16_t* unicode);
typedef uint32_t (*QOR_MakeStringUTF16Proc)(QORStringRef* outString, const char16_t* text);
typedef uint32_t (*QOR_MakeStringUTF8Proc)(QORStringRef* outString, const char* text);
typedef uint32_t (*QOR_StringASCIIProc2)(QORStringRef string, char* buffer, uint32_t* outCount, uint32_t capacity);
typedef uint32_t (*QOR_StringUnicodeProc2)(QORStringRef string, char16_t* buffer, uint32_t* outCount,
                                           uint32_t capacity);
typedef uint32_t (*QOR_StringLocalizedProc2)(QORStringRef string, char16_t* buffer, uint32_t* outCount,
                                             uint32_t capacity);
typedef uint32_t (*QOR_StringUTF16Proc)(QORStringRef string, char16_t* buffer, uint32_t* outCount, uint32_t capacity);
typedef uint32_t (*QOR_StringUTF8Proc)(QORStringRef string, char* buffer, uint32_t* outCount, uint32_t capacity);

/* Edits: new profiles (or the same one with one more reference when nothing changes). */
typedef uint32_t (*QOR_SetProfileIntentProc2)(QORProfileRef* outProfile, QORProfileRef profile, uint32_t intent);
typedef uint32_t (*QOR_SetProfileHeaderProc2)(QORProfileRef* outProfile, QORProfileRef profile,
                                              const QORProfileHeaderRecord* header);
/* Adds, replaces or (size 0) removes a tag. */
typedef uint32_t (*QOR_SetProfileTagProc2)(QORProfileRef* outProfile, QORProfileRef profile, uint32_t signature,
                                           uint32_t size, const void* data);

/* Comparison, 0 or 1: equal bytes in meaning; equivalent colour content; close enough to stand
 * for each other. */
typedef uint32_t (*QOR_ProfilesEqualProc2)(QORProfileRef a, QORProfileRef b, uint32_t* outEqual);
typedef uint32_t (*QOR_ProfilesEquivalentProc2)(QORProfileRef a, QORProfileRef b, uint32_t* outEquivalent);
typedef uint32_t (*QOR_ProfilesMatchProc2)(QORProfileRef a, QORProfileRef b, uint32_t* outMatch);

/* Transforms. Intent word: bits 0-2 the rendering intent (0 perceptual, 1 relative
 * colorimetric, 2 saturation, 3 absolute colorimetric, 4 the profile's own); with bit 15 set,
 * bits 8-10 the destination's intent. A null option list leaves the engine's options as they
 * are; the engine's own options are never changed. */
typedef uint32_t (*QOR_MakeColorTransformProc2)(QORTransformRef* outTransform, QORProfileRef source,
                                                QORProfileRef destination, uint32_t intentWord,
                                                const QOROptionList* options);
typedef uint32_t (*QOR_MakeGamutTestProc2)(QORTransformRef* outTransform, QORProfileRef source,
                                           QORProfileRef destination, uint32_t intent, const QOROptionList* options);
/* Pins the transform's working data until the matching Unload ('gen ' without one). */
typedef uint32_t (*QOR_LoadTransformProc2)(QORTransformRef transform);
typedef uint32_t (*QOR_UnloadTransformProc2)(QORTransformRef transform);
/* Either out may be null, not both. */
typedef uint32_t (*QOR_TransformColorSpacesProc2)(QORTransformRef transform, uint32_t* outSourceSpace,
                                                  uint32_t* outDestinationSpace);
typedef uint32_t (*QOR_TransformComponentsProc2)(QORTransformRef transform, uint32_t* outSourceChannels,
                                                 uint32_t* outDestinationChannels);
/* count packed pixels; the source may be null with the packing 'null'. */
typedef uint32_t (*QOR_ApplyTransformProc2)(QORTransformRef transform, const void* source, void* destination,
                                            uint32_t count, uint32_t sourcePacking, uint32_t destinationPacking,
                                            const QOROptionList* options);
typedef uint32_t (*QOR_ApplyGeneralProc2)(QORTransformRef transform, const BufferDescriptor* source,
                                          const BufferDescriptor* destination, uint32_t rows, uint32_t columns,
                                          const QOROptionList* options);
/* 'bCat' when the first's destination is not the second's source; 'bMrg' when the mixer does
 * not fit the colour transform. Without sameSource the mixer's mask is the source's last
 * channel. */
typedef uint32_t (*QOR_ConcatTransformsProc2)(QORTransformRef* outTransform, QORTransformRef first,
                                              QORTransformRef second);
typedef uint32_t (*QOR_MergeTransformsProc2)(QORTransformRef* outTransform, QORTransformRef colorTransform,
                                             QORTransformRef mixer, int32_t sameSource);
/* The optimized form, or the same transform with one more reference. */
typedef uint32_t (*QOR_OptimizeTransformProc2)(QORTransformRef* outTransform, QORTransformRef transform,
                                               const QOROptionList* options);
/* Selector 'ldam': 1 when the transform holds loadable data; 'uQry' for others. */
typedef uint32_t (*QOR_QueryTransformProc2)(QORTransformRef transform, uint32_t selector, uint32_t* outValue);

/* A colour of the flat XYZ space as a 'PXYZ' pixel (32768 = 1.0). */
typedef struct QORColorXYZ {
  uint16_t pad;
  uint16_t X, Y, Z;
} QORColorXYZ;
/* One of the 256 entries of a tint table, indexed by the 8-bit mask: the tint's weight
 * (32768 the full tint) and its colour. */
typedef struct QORTintEntry {
  uint16_t weight;
  uint16_t X, Y, Z;
} QORTintEntry;
/* Tone mapping of high-dynamic-range RGB: mode 'curv' (three curves), 'exga' (exposure in
 * stops and gamma) or 'hico' (highlight compression). */
typedef struct QORHDRCurve {
  uint32_t count; /* at least 2 */
  float inputMinimum;
  float inputMaximum;
  const float* values;
} QORHDRCurve;
typedef struct QORHDRParameters {
  uint32_t mode;
  float exposure;
  float gamma;
  QORHDRCurve curves[3]; /* R, G, B */
} QORHDRParameters;

QOR_STATIC_ASSERT(sizeof(QORColorXYZ) == 8, "QORColorXYZ layout");
QOR_STATIC_ASSERT(sizeof(QORTintEntry) == 8, "QORTintEntry layout");
QOR_STATIC_ASSERT(offsetof(QORHDRCurve, values) == 16, "QORHDRCurve layout");
QOR_STATIC_ASSERT(offsetof(QORHDRParameters, curves) == 16, "QORHDRParameters layout");

/* Special transforms. Opacities lie in [0, 1]; a checker square size is 0, 1, 2, 4, 8, 16 or
 * 32; an extracted CMYK channel is 1, 2, 4 or 8; a channel subset mask 1 to 14. */
typedef uint32_t (*QOR_MakeCompressXYZProc2)(QORTransformRef* outTransform, double factor);
typedef uint32_t (*QOR_MakeExtractChannelProc2)(QORTransformRef* outTransform, uint32_t space, uint32_t channel);
typedef uint32_t (*QOR_MakeSubsetChannelsProc2)(QORTransformRef* outTransform, uint32_t space, uint32_t mask);
typedef uint32_t (*QOR_MakeSpotMixerXYZProc2)(QORTransformRef* outTransform, const QORColorXYZ* color,
                                              double opacity, QORProfileRef profile);
typedef uint32_t (*QOR_MakeAlphaMixerXYZProc2)(QORTransformRef* outTransform, const QORColorXYZ* color,
                                               double opacity);
typedef uint32_t (*QOR_MakeCheckerMixerXYZProc2)(QORTransformRef* outTransform, uint32_t squareSize,
                                                 const QORColorXYZ* color1, const QORColorXYZ* color2);
typedef uint32_t (*QOR_MakeTintMixerXYZProc2)(QORTransformRef* outTransform, const QORTintEntry* table,
                                              double opacity);
typedef uint32_t (*QOR_MakeNOPTransformProc2)(QORTransformRef* outTransform, uint32_t space);
typedef uint32_t (*QOR_MakeNullWhiteXYZProc2)(QORTransformRef* outTransform);
/* count entries of dataPacking indexed by a gray value. */
typedef uint32_t (*QOR_MakeTableTransformProc2)(QORTransformRef* outTransform, uint32_t space, uint32_t count,
                                                uint32_t dataPacking, const void* data, int32_t interpolate);
typedef uint32_t (*QOR_MakeHDRTransformProc2)(QORTransformRef* outTransform, QORProfileRef profile,
                                              QORProfileRef destination, uint32_t intent,
                                              const QORHDRParameters* parameters, const QOROptionList* options);

/* Settings objects: values under four-character keys, saved as colour-settings ('TsCs') or
 * proof-settings ('TsPs') files. A Get of an absent key or of another type is 'mKey'; a
 * profile value may also be an installed profile's description or a built-in profile code.
 * Char paths are in the system code page. */
typedef uint32_t (*QOR_MakeSettingsProc2)(QORSettingsRef* outSettings, uint32_t kind);
typedef uint32_t (*QOR_GetSettingsProfileProc2)(QORSettingsRef settings, uint32_t key, QORProfileRef* outProfile);
typedef uint32_t (*QOR_SetSettingsProfileProc2)(QORSettingsRef settings, uint32_t key, QORProfileRef profile);
typedef uint32_t (*QOR_GetSettingsStringProc2)(QORSettingsRef settings, uint32_t key, QORStringRef* outString);
typedef uint32_t (*QOR_SetSettingsStringProc2)(QORSettingsRef settings, uint32_t key, QORStringRef string);
typedef uint32_t (*QOR_GetSettingsUnsigned32Proc2)(QORSettingsRef settings, uint32_t key, uint32_t* outValue);
typedef uint32_t (*QOR_SetSettingsUnsigned32Proc2)(QORSettingsRef settings, uint32_t key, uint32_t value);
typedef uint32_t (*QOR_LoadSettingsProc2)(QORSettingsRef settings, const char* path);
typedef uint32_t (*QOR_SaveSettingsProc2)(QORSettingsRef settings, const char* path);
/* Procedure names "QOR_LoadSettingsUProc" and "QOR_SaveSettingsUProc". */
typedef uint32_t (*QOR_LoadSettingsUProc)(QORSettingsRef settings, QORStringRef path);
typedef uint32_t (*QOR_SaveSettingsUProc)(QORSettingsRef settings, QORStringRef path);

/* Preset lists: the settings files of one kind ('TsCs', 'TsPs', 'TsCR' recommended and own,
 * 'TsCO' the others) in the preset folders, sorted, one per name. Path buffers hold 260 bytes
 * of UTF-8; a path that does not fit gives 'strO' (the buffer all zero), the string forms
 * give it whole. */
typedef uint32_t (*QOR_MakePresetListProc2)(QORPresetListRef* outList, uint32_t kind);
typedef uint32_t (*QOR_PresetListCountProc2)(QORPresetListRef list, uint32_t* outCount);
typedef uint32_t (*QOR_PresetListItemFileProc2)(QORPresetListRef list, uint32_t index, char path[260]);
/* Procedure name "QOR_PresetListItemFileAndNameUProc"; either out may be null, not both. */
typedef uint32_t (*QOR_PresetListItemFileAndNameUProc)(QORPresetListRef list, uint32_t index,
                                                      QORStringRef* outPath, QORStringRef* outName);
typedef uint32_t (*QOR_PresetFileToNameProc2)(const char* path, QORStringRef* outName);
typedef uint32_t (*QOR_PresetDirectoryProc2)(char path[260], uint32_t kind);

/* The well-known folders by selector ('tlvo', 'gTlv', 'tCol', 'gTC ', 'tPro', 'gTP ', 'cSet',
 * 'gCS ', 'proo', 'gPS ', 'sPro', 'gSP '), made when create is non-zero, with a trailing '/':
 * 'parm' for another selector, 'fnf ' for a folder that cannot be had, 'strO' when the UTF-8
 * path does not fit the 260 bytes (then all zero, as on every failure). Procedure name
 * "QOR_FindDirectoryUProc" for the string form, whose out is untouched on failure. */
typedef uint32_t (*QOR_FindDirectoryProc2)(char path[260], uint32_t selector, uint32_t create);
typedef uint32_t (*QOR_FindDirectoryUProc)(QORStringRef* outPath, uint32_t selector, uint32_t create);

/* Applications sharing colour settings (procedure names end in "Proc"). A settings path that
 * does not fit a 260-byte buffer gives 'strO' from GetColorWorkflow and GetApplications, whose
 * outs then stay as they were; GetColorWorkflowU gives it whole. */
#define QOR_APPLICATION_LIST_MAX 16
typedef struct QORApplicationEntry {
  char name[64];
  char settingsPath[260]; /* UTF-8 */
} QORApplicationEntry;
typedef struct QORApplicationList {
  uint32_t count;
  QORApplicationEntry entries[QOR_APPLICATION_LIST_MAX];
} QORApplicationList;
typedef uint32_t (*QOR_RegisterApplicationProc)(QORApplicationRef* outApplication, const char* name,
                                               uint32_t central);
typedef uint32_t (*QOR_ApplicationCountProc)(QORApplicationRef application, uint32_t* outCount);
typedef uint32_t (*QOR_GetApplicationsProc)(QORApplicationRef application, QORApplicationList* outList);
typedef uint32_t (*QOR_GetCentralConfigStateProc)(QORApplicationRef application, uint32_t* outState);
typedef uint32_t (*QOR_GetColorWorkflowProc)(QORApplicationRef application, char path[260], uint32_t* outValue1,
                                            uint32_t* outValue2, uint32_t* outChanged);
typedef uint32_t (*QOR_GetColorWorkflowUProc)(QORApplicationRef application, QORStringRef* outPath,
                                             uint32_t* outValue1, uint32_t* outValue2, uint32_t* outChanged);
typedef uint32_t (*QOR_SetColorWorkflowProc)(QORApplicationRef application, const char* path, uint32_t value1,
                                            uint32_t value2);
typedef uint32_t (*QOR_SetColorWorkflowUProc)(QORApplicationRef application, QORStringRef path, uint32_t value1,
                                             uint32_t value2);

QOR_STATIC_ASSERT(sizeof(QORApplicationEntry) == 324, "QORApplicationEntry layout");
QOR_STATIC_ASSERT(offsetof(QORApplicationList, entries) == 4, "QORApplicationList layout");
QOR_STATIC_ASSERT(sizeof(QORApplicationList) == 5188, "QORApplicationList layout");

#ifdef __cplusplus
}
#endif

#endif
