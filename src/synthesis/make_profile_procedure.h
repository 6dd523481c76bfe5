#pragma once
// The frame of the synthesis Make procedures: a null out is refused before anything else;
// the body validates, takes the engine lock and returns the new profile (one reference).
// Every failure after that, unexpected exceptions included, leaves the out null.

#include <cstdint>

#include "profile/profile_procs_frame.h"

template <class Body>
uint32_t MakeProfileProcedure(void** outProfile, Body&& body) noexcept {
  if (outProfile == nullptr) return QOR_ERR_PARM;
  const uint32_t code = ProfileProcedure(
      [&]() -> uint32_t {
        *outProfile = static_cast<QORPooled*>(body());
        return 0;
      },
      [&] { *outProfile = nullptr; });
  if (code != 0) *outProfile = nullptr;
  return code;
}
