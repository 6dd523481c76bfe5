#pragma once
// Scope holder of one broker string atom.

#include "qor/broker.h"

class DUXStringAtom {
 public:
  // NewStringAtom of the text, then its text pointer; std::bad_alloc when no atom comes back.
  explicit DUXStringAtom(const char* text);
  ~DUXStringAtom();
  DUXStringAtom(const DUXStringAtom&) = delete;
  DUXStringAtom& operator=(const DUXStringAtom&) = delete;

  DUXAtomRef Atom() const noexcept { return atom_; }
  const char* Text() const noexcept { return text_; }

 private:
  DUXAtomRef atom_ = nullptr;
  const char* text_ = nullptr;
};
