#pragma once
// Engine creation and destruction, the host callbacks record, and the start-up paths behind
// the exports.

#include <cstdint>

#include "qor/broker.h"
#include "qor/callbacks.h"
#include "qor/options.h"
#include "qor/qor.h"

class QORGlobals;

// Creates an engine from a callbacks record (null: defaults) and an option list (null: none).
// 'parm' (no out), 'ver ', 'memF', an option's code or 'gen '; *out is null on failure.
uint32_t CreateGlobals(QORGlobals** out, const QORCallbacks* callbacks, const QOROptionList* options);
// Fills a record of version 1, 2 or 3 with nulls; 'ver ' leaves it untouched.
uint32_t DefaultCallbacks(QORCallbacks* record, uint32_t version);
// Destroys a live engine without taking its lock ('parm' null, 'gen ' not a live engine).
uint32_t Terminate(QORGlobals* engine);

// Allocators: the runtime heap, and the broker's memory interface (std::bad_alloc on refusal).
void* MallocAdaptor(uint32_t size, void* refcon);
void FreeAdaptor(void* block, void* refcon);
void* HostMemAlloc(uint32_t size, void* refcon);
void HostMemFree(void* block, void* refcon);

// Broker acquisition and the three procedure tables, then a new or adopted engine: 1 or 0.
int32_t InitializeCore(DUXLookupFunction lookup, QORGlobals** engine, const QOROptionList* options);
// Acquisition and registration only: 1 or 0.
int32_t InitializeDelayedCore(DUXLookupFunction lookup);
// Terminate of the global engine and release of the broker's interfaces.
void TerminateCore() noexcept;
// The library's entry hook: reason 0 is process detach. Always 1.
int32_t QORProcessHook(uint32_t reason) noexcept;

// Registered procedures that do not take the global engine first.
uint32_t DefaultCallbacksProc(QORCallbacks* record, uint32_t version) noexcept;
uint32_t InitializeProc(const QORCallbacks* callbacks) noexcept;
uint32_t InitializeExProc(const QORCallbacks* callbacks, const QOROptionList* options) noexcept;
uint32_t TerminateProc() noexcept;
uint32_t GetQORGlobalsProc(QOREngineRef* outEngine) noexcept;
