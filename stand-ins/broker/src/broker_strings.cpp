// Interface "DUXStringInterface": interned, reference-counted atoms; equal texts share one
// atom and so one text pointer.
#include "broker_state.h"

namespace qor_broker {

// Searches by address before anything is dereferenced, so null, foreign and already freed handles
// give null.
Atom* LiveAtom(DUXAtomRef atom) {
  Atom* a = reinterpret_cast<Atom*>(atom);
  return a && S().atoms.count(a) ? a : nullptr;
}

DUXAtomRef InternAtom(const char* text, bool callerRequest) {
  State& s = S();
  // Internal requests skip the count altogether. After 3 requests, FailStringAtom(1) stores 4: the
  // next call returns null and the fifth succeeds.
  if (callerRequest && ++s.atomRequests == s.failAtomAt) return nullptr;
  std::string key(text ? text : "");
  auto found = s.atomsByText.find(key);
  Atom* a;
  if (found != s.atomsByText.end()) {
    a = found->second;
  } else {
    a = new Atom;
    a->text = std::move(key);
    // Uses a->text because key has just been moved from. Both indexes must hold the atom: one
    // finds it by text, the other validates handles.
    s.atomsByText.emplace(a->text, a);
    s.atoms.insert(a);
  }
  ++a->refCount;
  return reinterpret_cast<DUXAtomRef>(a);
}

void ReleaseAtom(DUXAtomRef atom) {
  State& s = S();
  Atom* a = LiveAtom(atom);
  if (!a) return;
  if (--a->refCount == 0) {
    // The text is the map key, so this entry is removed while the atom still exists.
    s.atomsByText.erase(a->text);
    s.atoms.erase(a);
    delete a;
  }
}

}  // namespace qor_broker

namespace qor_broker::procs {

DUXAtomRef NewStringAtom(const char* text) {
  std::lock_guard lock(S().mutex);
  return InternAtom(text, true);
}

void DeleteStringAtom(DUXAtomRef atom) {
  std::lock_guard lock(S().mutex);
  ReleaseAtom(atom);
}

// The pointer belongs to the atom and is valid only while a reference keeps it alive.
const char* GetCString(DUXAtomRef atom) {
  std::lock_guard lock(S().mutex);
  Atom* a = LiveAtom(atom);
  return a ? a->text.c_str() : nullptr;
}

void AddRefStringAtom(DUXAtomRef atom) {
  std::lock_guard lock(S().mutex);
  if (Atom* a = LiveAtom(atom)) ++a->refCount;
}

}  // namespace qor_broker::procs
