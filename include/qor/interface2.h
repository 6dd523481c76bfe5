/* Procedures of "QORInterface2", fetched from the broker by (interface "QORInterface2",
 * method, procedure name). A procedure name is "QOR_" + method + "Proc2" (a few end in
 * "Proc", marked below). Every procedure returns 0 or a four-character error code. */
#ifndef QOR_INTERFACE2_H
#define QOR_INTERFACE2_H

#include <stdint.h>

#include "qor/callbacks.h"
#include "qor/errors.h"
#include "qor/options.h"
#include "qor/qor.h"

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

/* Unloads cached working data, least recently used first, until bytes (0: all) are freed. */
typedef uint32_t (*QOR_PurgeCachesProc2)(uint32_t bytes, uint32_t* outFreed);

/* Reference counting; each procedure accepts any object of the engine. */
typedef uint32_t (*QOR_ReferenceProfileListProc2)(QORProfileListRef list);
typedef uint32_t (*QOR_UnReferenceProfileListProc2)(QORProfileListRef list);
typedef uint32_t (*QOR_ReferenceProfileProc2)(QORProfileRef profile);
typedef uint32_t (*QOR_UnReferenceProfileProc2)(QORProfileRef profile);
typedef uint32_t (*QOR_ReferenceStringProc2)(QORStringRef string);
typedef uint32_t (*QOR_UnReferenceStringProc2)(QORStringRef string);
typedef uint32_t (*QOR_ReferenceTransformProc2)(QORTransformRef transform);
typedef uint32_t (*QOR_UnReferenceTransformProc2)(QORTransformRef transform);
typedef uint32_t (*QOR_ReferenceSettingsProc2)(QORSettingsRef settings);
typedef uint32_t (*QOR_UnReferenceSettingsProc2)(QORSettingsRef settings);
typedef uint32_t (*QOR_ReferencePresetListProc2)(QORPresetListRef list);
typedef uint32_t (*QOR_UnReferencePresetListProc2)(QORPresetListRef list);
/* Procedure name "QOR_UnRegisterApplicationProc". */
typedef uint32_t (*QOR_UnRegisterApplicationProc)(QORApplicationRef application);

/* A profile's size in bytes; a profile list's item count. */
typedef uint32_t (*QOR_ProfileSizeProc2)(QORProfileRef profile, uint32_t* outSize);
typedef uint32_t (*QOR_ProfileListCountProc2)(QORProfileListRef list, uint32_t* outCount);

#ifdef __cplusplus
}
#endif

#endif
