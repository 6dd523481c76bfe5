// Interface "DUXContainerInterface": reference-counted containers of engine objects. The
// primary instance record sits at a fixed offset in the handle, so that a client can find
// its object without a call.
#include <cstddef>

#include "broker_state.h"

namespace qor_broker {
namespace {

// The set is searched before the magic is read, so a pointer to a freed container is turned away
// without being dereferenced. Callers hold the state mutex.
Container* LiveContainer(DUXContainerRef handle) {
  Container* c = reinterpret_cast<Container*>(handle);
  return c && S().containers.count(c) && c->magic == kContainerMagic ? c : nullptr;
}

DUXErrorRef Fail(const char* message) { return MakeError(message, "DUX", 0); }

const char* AtomText(DUXAtomRef atom) {
  Atom* a = LiveAtom(atom);
  return a ? a->text.c_str() : nullptr;
}

// The container keeps its own reference to every atom it names.
const char* HoldAtom(Container* c, DUXAtomRef atom) {
  // Each call adds a reference, even for an atom already held, and FreeContainer releases one per
  // entry. The returned text belongs to the atom and stays valid because of that reference.
  Atom* a = LiveAtom(atom);
  if (!a) return nullptr;
  ++a->refCount;
  c->extra->atoms.push_back(atom);
  return a->text.c_str();
}

// Does not run the deleter; ReleaseContainer does that itself after unlocking. The names in the
// instance records point into atom text, so they must not be used once the atoms are released.
void FreeContainer(Container* c) {
  for (DUXAtomRef atom : c->extra->atoms) ReleaseAtom(atom);
  S().containers.erase(c);
  c->magic = 0;
  delete c->extra;
  delete c;
}

DUXErrorRef Make(DUXContainerRef* out, void* object, DUXAtomRef implementationName, DUXDeleteProc deleter,
                 DUXAtomRef interfaceName) {
  if (!out) return Fail("Null container out");
  *out = nullptr;
  // Both names are checked before anything is allocated, so a refusal has nothing to undo.
  if (!LiveAtom(implementationName)) return Fail("Invalid implementation name");
  if (interfaceName && !LiveAtom(interfaceName)) return Fail("Invalid interface name");
  Container* c = new Container{kContainerMagic, 1, 0, deleter, {nullptr, nullptr, object}, new ContainerExtra};
  // Has to be the first atom held: GetSignature answers with the front of the atom list.
  c->primary.implementationName = HoldAtom(c, implementationName);
  if (interfaceName) {
    c->primary.interfaceName = HoldAtom(c, interfaceName);
    c->extra->interfaces.emplace_back(c->primary.interfaceName);
  }
  S().containers.insert(c);
  *out = reinterpret_cast<DUXContainerRef>(c);
  return nullptr;
}

// Names are compared by address, not by text. That works because both sides come from the text of
// the same live atom. The primary record is tried first, then the others in order of registration,
// so a later instance under the same atom is not reached.
const DUXInstanceRecord* FindInstance(Container* c, const char* name) {
  if (!name) return nullptr;
  if (c->primary.implementationName == name) return &c->primary;
  for (const DUXInstanceRecord& r : c->extra->instances) {
    if (r.implementationName == name) return &r;
  }
  return nullptr;
}

DUXErrorRef FindMethod(DUXProcPtr* out, Container* c, DUXAtomRef interfaceName, DUXAtomRef methodName) {
  const char* iface = AtomText(interfaceName);
  const char* method = AtomText(methodName);
  if (!iface || !method) return Fail("Invalid name");
  bool has = false;
  for (const std::string& i : c->extra->interfaces) has = has || i == iface;
  if (!has) return Fail("Interface not in container");
  State& s = S();
  for (auto it = s.registrations.lower_bound(Triple(iface, method, "")); it != s.registrations.end(); ++it) {
    // Registrations are sorted by interface, then method, so those of one method lie together and
    // the first other one ends the walk. Hidden entries are passed over: with procedures a and b
    // registered and a hidden, b is the answer.
    if (std::get<0>(it->first) != iface || std::get<1>(it->first) != method) break;
    if (s.hidden.count(it->first)) continue;
    *out = it->second;
    return nullptr;
  }
  return Fail("Method not found");
}

}  // namespace
}  // namespace qor_broker

namespace qor_broker::procs {

// The last three arguments are accepted and ignored.
DUXErrorRef NewFullContainer(DUXContainerRef* out, void* object, DUXAtomRef implementationName,
                             DUXDeleteProc deleter, DUXAtomRef interfaceName, void*, void*, void*) {
  std::lock_guard lock(S().mutex);
  return Make(out, object, implementationName, deleter, interfaceName);
}

// Names no interface, so GetMethod fails on the container until RegisterInterface adds one.
DUXErrorRef NewContainer(DUXContainerRef* out, void* object, DUXAtomRef implementationName, DUXDeleteProc deleter) {
  std::lock_guard lock(S().mutex);
  return Make(out, object, implementationName, deleter, nullptr);
}

// A clone is one more reference to the same container.
DUXErrorRef CloneContainer(DUXContainerRef* out, DUXContainerRef handle) {
  std::lock_guard lock(S().mutex);
  if (!out) return Fail("Null container out");
  *out = nullptr;
  Container* c = LiveContainer(handle);
  if (!c) return Fail("Invalid container");
  ++c->refCount;
  *out = handle;
  return nullptr;
}

// There is no error to return, so a handle that is not live is ignored.
void AddRefContainer(DUXContainerRef handle) {
  std::lock_guard lock(S().mutex);
  if (Container* c = LiveContainer(handle)) ++c->refCount;
}

void ReleaseContainer(DUXContainerRef handle) {
  DUXDeleteProc deleter = nullptr;
  void* object = nullptr;
  {
    std::lock_guard lock(S().mutex);
    Container* c = LiveContainer(handle);
    // A count already at 0, as DecrementWithoutDelete can leave it, must not wrap around; such a
    // container is left for DeleteUnownedContainer.
    if (!c || c->refCount == 0 || --c->refCount != 0) return;
    // Copied out first, since FreeContainer deletes the record they are read from.
    deleter = c->deleter;
    object = c->primary.object;
    FreeContainer(c);
  }
  // Outside the lock: the deleter may call back into the broker.
  if (deleter) deleter(object);
}

// At 0 the container stays live and its deleter has not run. The answer 0 also stands for a handle
// that is not live, so it does not prove that this call dropped the last reference.
uint32_t DecrementWithoutDelete(DUXContainerRef handle) {
  std::lock_guard lock(S().mutex);
  Container* c = LiveContainer(handle);
  if (!c) return 0;
  if (c->refCount) --c->refCount;
  return c->refCount;
}

void DeleteUnownedContainer(DUXContainerRef handle) {
  std::lock_guard lock(S().mutex);
  Container* c = LiveContainer(handle);
  // Frees the record without calling the deleter, so the object itself remains the caller's to
  // dispose of. A container with references left is not touched.
  if (c && c->refCount == 0) FreeContainer(c);
}

DUXErrorRef RegisterInterface(DUXContainerRef handle, DUXAtomRef interfaceName) {
  std::lock_guard lock(S().mutex);
  Container* c = LiveContainer(handle);
  if (!c) return Fail("Invalid container");
  const char* text = HoldAtom(c, interfaceName);
  if (!text) return Fail("Invalid interface name");
  // Stored as a copy of the text, which FindMethod compares by content, unlike instance names.
  c->extra->interfaces.emplace_back(text);
  return nullptr;
}

DUXErrorRef RegisterInstance(DUXContainerRef handle, void* object, DUXAtomRef implementationName) {
  std::lock_guard lock(S().mutex);
  Container* c = LiveContainer(handle);
  if (!c) return Fail("Invalid container");
  const char* text = HoldAtom(c, implementationName);
  if (!text) return Fail("Invalid implementation name");
  c->extra->instances.push_back(DUXInstanceRecord{text, nullptr, object});
  return nullptr;
}

DUXErrorRef GetMethod(DUXProcPtr* out, DUXContainerRef handle, DUXAtomRef interfaceName, DUXAtomRef methodName) {
  std::lock_guard lock(S().mutex);
  if (!out) return Fail("Null procedure out");
  *out = nullptr;
  Container* c = LiveContainer(handle);
  if (!c) return Fail("Invalid container");
  return FindMethod(out, c, interfaceName, methodName);
}

// Containers of this broker have no parents.
DUXErrorRef GetParentMethod(DUXProcPtr* out, DUXContainerRef handle, DUXAtomRef, DUXAtomRef) {
  std::lock_guard lock(S().mutex);
  // A null out is tolerated because every path here ends in an error; the handle only decides
  // which message.
  if (out) *out = nullptr;
  if (!LiveContainer(handle)) return Fail("Invalid container");
  return Fail("No parent method");
}

// Null can mean a dead container, an unknown name or an instance registered with a null object;
// NGetInstance tells these apart.
void* GetInstance(DUXContainerRef handle, DUXAtomRef implementationName) {
  std::lock_guard lock(S().mutex);
  Container* c = LiveContainer(handle);
  if (!c) return nullptr;
  const DUXInstanceRecord* r = FindInstance(c, AtomText(implementationName));
  return r ? r->object : nullptr;
}

DUXAtomRef GetSignature(DUXContainerRef handle) {
  std::lock_guard lock(S().mutex);
  Container* c = LiveContainer(handle);
  return c ? c->extra->atoms.front() : nullptr;
}

// Points into the container itself, so it is valid only until the container is freed, and reading
// through it does not take the mutex.
const uint32_t* GetRefCountAddr(DUXContainerRef handle) {
  std::lock_guard lock(S().mutex);
  Container* c = LiveContainer(handle);
  return c ? &c->refCount : nullptr;
}

DUXErrorRef NGetInstance(void** out, DUXContainerRef handle, DUXAtomRef implementationName) {
  std::lock_guard lock(S().mutex);
  if (!out) return Fail("Null object out");
  *out = nullptr;
  Container* c = LiveContainer(handle);
  if (!c) return Fail("Invalid container");
  const DUXInstanceRecord* r = FindInstance(c, AtomText(implementationName));
  if (!r) return Fail("Instance not found");
  *out = r->object;
  return nullptr;
}

// Clients add this to the handle, which works because Make hands out the address of the Container
// itself.
int32_t GetOffsetToPrimaryInstance() { return static_cast<int32_t>(offsetof(Container, primary)); }

}  // namespace qor_broker::procs
