/* The six functions libqor exports. Everything else is reached through the procedure tables
 * that start-up registers with the host's interface broker ("QORInterface2",
 * "QORShaderInterface", "QORBitDepthConverterInterface"). */
#ifndef QOR_QOR_H
#define QOR_QOR_H

#include <stdint.h>

#include "qor/broker.h"
#include "qor/callbacks.h"
#include "qor/errors.h"
#include "qor/options.h"

#if defined(__GNUC__)
#define QOR_API __attribute__((visibility("default")))
#else
#define QOR_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* An engine, as the host holds it. */
typedef struct QOREngineOpaque* QOREngineRef;

#define QOR_VERSION 0x21402u

/* Features QORHasFeature answers 1 for. */
#define QOR_FEATURE_PRESETS 0x70726573u    /* 'pres' */
#define QOR_FEATURE_DATABASE 0x64626173u   /* 'dbas' */
#define QOR_FEATURE_EXTENSIONS 0x6578746Eu /* 'extn' */
#define QOR_FEATURE_MISMATCH 0x6D69736Du   /* 'mism' */
#define QOR_FEATURE_MONITOR 0x6D6F6E20u    /* 'mon ' */
#define QOR_FEATURE_SETTINGS 0x73657474u   /* 'sett' */
#define QOR_FEATURE_TRANSFORM 0x7472616Eu  /* 'tran' */
#define QOR_FEATURE_XFORM 0x7866726Du      /* 'xfrm' */

QOR_API uint32_t QORGetVersion(void);
/* 1 for the features above, 0 for any other code. */
QOR_API int32_t QORHasFeature(uint32_t feature);
/* Acquires the broker and registers the procedure tables only; the host then creates the
 * engine with the Initialize or InitializeEx procedure. 1 on success, 0 on failure. */
QOR_API int32_t QORInitDelayed(DUXLookupFunction lookup);
/* Acquires, registers and creates the engine; an engine in *engine (a live engine of this
 * library) is adopted instead. The engine goes to *engine when engine is not null. */
QOR_API int32_t QORInitialize(DUXLookupFunction lookup, QOREngineRef* engine);
/* The same, applying an option list (may be null) to a new engine. */
QOR_API int32_t QORInitializeEx(DUXLookupFunction lookup, QOREngineRef* engine,
                                const QOROptionList* options);
/* Destroys the engine and releases the broker's interfaces; reports nothing. */
QOR_API void QORTerminate(void);

#ifdef __cplusplus
}
#endif

#endif
