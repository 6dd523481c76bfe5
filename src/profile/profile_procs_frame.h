#pragma once
// The frame every profile procedure shares: the body validates, takes the engine lock and
// writes its outs; an engine failure runs the procedure's own clearing and returns its code.
// A body returns 0, or a code that comes back without clearing anything. Any other exception
// gives 'gen ' and leaves the outs alone.

#include <cstdint>

#include "profile/qor_profile.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_globals.h"

template <class Body, class Clear>
uint32_t ProfileProcedure(Body&& body, Clear&& clear) noexcept {
  try {
    return body();
  } catch (const QORException& e) {
    clear();
    return e.Code();
  } catch (...) {
    return QOR_ERR_GEN;
  }
}

inline QORProfile* ValidateProfile(const void* handle, QORGlobals* engine) {
  return ValidateObjectAs<QORProfile>(handle, engine);
}

// A u32 answer of one profile: 'parm' for a null out, else the answer or, on an engine
// failure, `failed`.
template <class Query>
uint32_t ProfileU32Procedure(QORGlobals* engine, void* profile, uint32_t* out, uint32_t failed,
                             Query&& query) noexcept {
  if (out == nullptr) return QOR_ERR_PARM;
  return ProfileProcedure(
      [&]() -> uint32_t {
        QORProfile* p = ValidateProfile(profile, engine);
        QOREngineLock hold(engine);
        const uint32_t value = query(p);
        *out = value;
        return 0;
      },
      [&] { *out = failed; });
}

// The same for an answer about two profiles.
template <class Query>
uint32_t ProfilePairProcedure(QORGlobals* engine, void* a, void* b, uint32_t* out,
                              Query&& query) noexcept {
  if (out == nullptr) return QOR_ERR_PARM;
  return ProfileProcedure(
      [&]() -> uint32_t {
        QORProfile* pa = ValidateProfile(a, engine);
        QORProfile* pb = ValidateProfile(b, engine);
        QOREngineLock hold(engine);
        const uint32_t value = query(pa, pb) ? 1u : 0u;
        *out = value;
        return 0;
      },
      [&] { *out = 0; });
}

// A new object (one reference) for an object out: null on an engine failure.
template <class Make>
uint32_t ObjectOutProcedure(QORGlobals* engine, void* profile, void** out, Make&& make) noexcept {
  if (out == nullptr) return QOR_ERR_PARM;
  return ProfileProcedure(
      [&]() -> uint32_t {
        QORProfile* p = ValidateProfile(profile, engine);
        QOREngineLock hold(engine);
        *out = static_cast<QORPooled*>(make(p));
        return 0;
      },
      [&] { *out = nullptr; });
}
