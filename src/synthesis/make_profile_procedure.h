#pragma once
// The frame of the synthesis Make procedures: a null out is refused before anything else;
// the body validates, takes the engine lock and returns the new profile (one reference).
// Every failure after that, unexpected exceptions included, leaves the out null.

#include <cstdint>

#include "qor/interface2.h"
#include "profile/qor_profile.h"
#include "runtime/procedure_frame.h"
#include "runtime/qor_globals.h"

template <class Body>
uint32_t MakeProfileProcedure(QORProfileRef* outProfile, Body&& body) noexcept {
  if (outProfile == nullptr) return QOR_ERR_PARM;
  const uint32_t code = OutProcedure(outProfile, [&] { return static_cast<QORPooled*>(body()); });
  if (code != 0) *outProfile = nullptr;
  return code;
}
