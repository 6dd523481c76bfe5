/*
 * Owns one broker atom from construction to destruction; the text pointer is read once from that
 * atom and not freed separately.
 */
#include "runtime/dux_string_atom.h"

#include <new>

#include "runtime/dux_procs.h"

using DUX_T_MT::gDUXProcs;

DUXStringAtom::DUXStringAtom(const char* text) {
  if (gDUXProcs.string.newStringAtom) atom_ = gDUXProcs.string.newStringAtom(text ? text : "");
  if (!atom_) throw std::bad_alloc();
  if (gDUXProcs.string.getCString) text_ = gDUXProcs.string.getCString(atom_);
}

DUXStringAtom::~DUXStringAtom() {
  if (atom_) gDUXProcs.string.deleteStringAtom(atom_);
}
