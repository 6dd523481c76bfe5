#pragma once
// The stand-in's process-wide state. It is never destroyed, so that engine objects released
// during static destruction still find a working broker.

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "qor/broker.h"

namespace qor_broker {

using Triple = std::tuple<std::string, std::string, std::string>;

struct Atom {
  uint32_t refCount = 0;
  std::string text;
};

struct Error {
  uint32_t refCount = 0;
  bool core = false;  // core errors belong to the broker and are never freed
  DUXAtomRef message = nullptr;
  DUXAtomRef component = nullptr;
  uint32_t id = 0;
};

struct ContainerExtra {
  std::vector<DUXInstanceRecord> instances;  // after the primary one
  std::vector<DUXAtomRef> atoms;             // references the container holds
  std::vector<std::string> interfaces;
};

// The head is standard layout so that the primary instance sits at a fixed offset.
struct Container {
  uint64_t magic;
  uint32_t refCount;
  uint32_t reserved;
  DUXDeleteProc deleter;
  DUXInstanceRecord primary;
  ContainerExtra* extra;
};

constexpr uint64_t kContainerMagic = 0x43444558554E5452ull;

struct State {
  std::recursive_mutex mutex;

  std::map<Triple, DUXProcPtr> registrations;
  std::set<Triple> hidden;
  uint64_t registrationAttempts = 0;
  uint64_t registrationsAccepted = 0;
  uint64_t refuseRegistrationAt = 0;  // absolute attempt number, 0 none
  volatile uint32_t unregisterCounter = 0;

  std::vector<std::string> lookupLog;
  std::vector<std::string> reports;

  std::unordered_map<std::string, Atom*> atomsByText;
  std::set<Atom*> atoms;
  uint64_t atomRequests = 0;
  uint64_t failAtomAt = 0;

  std::set<Error*> errors;
  Error* coreErrors[2] = {nullptr, nullptr};

  std::set<Container*> containers;

  std::unordered_map<void*, uint64_t> blocks;
  uint64_t allocations = 0;
  uint64_t failAllocationAt = 0;
};

State& S();

// Helpers used across the procedure files (callers hold the mutex).
Atom* LiveAtom(DUXAtomRef atom);
// One reference added; a caller's request may be refused by the failure switch (null).
DUXAtomRef InternAtom(const char* text, bool callerRequest);
void ReleaseAtom(DUXAtomRef atom);
DUXErrorRef MakeError(const char* message, const char* component, uint32_t id);
Error* LiveError(DUXErrorRef error);

// The broker's own procedures, by (interface, method, procedure name).
DUXProcPtr FindBrokerProc(const std::string& interfaceName, const std::string& methodName,
                          const std::string& procName);

}  // namespace qor_broker

// Procedures, one set per interface.
namespace qor_broker::procs {
uint32_t RegisterProcAddress(const char*, const char*, const char*, DUXProcPtr);
void ReportError(const char*);
uint32_t UnregisterInterface(const char*);
const volatile uint32_t* GetUnregisterCountAddr();
uint32_t IsMultiThreaded();

DUXErrorRef NewFullContainer(DUXContainerRef*, void*, DUXAtomRef, DUXDeleteProc, DUXAtomRef, void*, void*, void*);
DUXErrorRef NewContainer(DUXContainerRef*, void*, DUXAtomRef, DUXDeleteProc);
DUXErrorRef CloneContainer(DUXContainerRef*, DUXContainerRef);
void AddRefContainer(DUXContainerRef);
void ReleaseContainer(DUXContainerRef);
uint32_t DecrementWithoutDelete(DUXContainerRef);
void DeleteUnownedContainer(DUXContainerRef);
DUXErrorRef RegisterInterface(DUXContainerRef, DUXAtomRef);
DUXErrorRef RegisterInstance(DUXContainerRef, void*, DUXAtomRef);
DUXErrorRef GetMethod(DUXProcPtr*, DUXContainerRef, DUXAtomRef, DUXAtomRef);
DUXErrorRef GetParentMethod(DUXProcPtr*, DUXContainerRef, DUXAtomRef, DUXAtomRef);
void* GetInstance(DUXContainerRef, DUXAtomRef);
DUXAtomRef GetSignature(DUXContainerRef);
const uint32_t* GetRefCountAddr(DUXContainerRef);
DUXErrorRef NGetInstance(void**, DUXContainerRef, DUXAtomRef);
int32_t GetOffsetToPrimaryInstance();

DUXErrorRef NewError(const char*, const char*, uint32_t, const void*, const void*);
DUXErrorRef GetCoreError(uint32_t);
void ErrorAddRef(DUXErrorRef);
void ErrorRelease(DUXErrorRef);
DUXAtomRef ErrorGetMessage(DUXErrorRef);
DUXAtomRef ErrorGetComponent(DUXErrorRef);
uint32_t ErrorGetID(DUXErrorRef);
uint32_t GetErrorInfo(DUXErrorRef, const char**, const char**, uint32_t*);

DUXAtomRef NewStringAtom(const char*);
void DeleteStringAtom(DUXAtomRef);
const char* GetCString(DUXAtomRef);
void AddRefStringAtom(DUXAtomRef);

void* MemAlloc(uint64_t);
void* MemRealloc(void*, uint64_t);
uint64_t MemGetBlockSize(const void*);
void MemFree(void*);
}  // namespace qor_broker::procs
