#pragma once
// The frame every engine procedure shares: the body validates, takes the engine lock and
// writes its outs. An engine failure runs the procedure's own clearing and returns its code;
// any other exception gives 'gen ' and leaves the outs alone. A body returns nothing (0), or
// 0 or a code that comes back without clearing anything.

#include <cstdint>
#include <type_traits>

#include "qor/errors.h"
#include "runtime/qor_exception.h"
#include "runtime/qor_pooled.h"

// clear() runs on an engine failure; a clearing that takes the code may keep outs for some.
template <class Body, class Clear>
uint32_t Procedure(Body&& body, Clear&& clear) noexcept {
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<Body&>>) {
      body();
      return 0;
    } else {
      return body();
    }
  } catch (const QORException& e) {
    if constexpr (std::is_invocable_v<Clear&, uint32_t>) {
      clear(e.Code());
    } else {
      clear();
    }
    return e.Code();
  } catch (...) {
    return QOR_ERR_GEN;
  }
}

// A procedure whose outs stay as they are on every failure.
template <class Body>
uint32_t Procedure(Body&& body) noexcept {
  return Procedure(body, [] {});
}

// The handle by which the host holds an engine object.
template <class Ref>
Ref HandleOf(QORPooled* object) noexcept {
  static_assert(std::is_pointer_v<Ref>, "a handle is an opaque pointer");
  return reinterpret_cast<Ref>(object);
}

// A procedure with one out: 'parm' for a null out, else make's answer, or `failed` on an
// engine failure. make validates, locks and returns the answer; an out handle receives a new
// object (one reference, the caller's) and is null on a failure.
template <class Out, class Make>
uint32_t OutProcedure(Out* out, Make&& make, Out failed = Out{}) noexcept {
  if (out == nullptr) return QOR_ERR_PARM;
  return Procedure(
      [&] {
        if constexpr (std::is_pointer_v<Out>) {
          *out = HandleOf<Out>(make());
        } else {
          *out = make();
        }
      },
      [&] { *out = failed; });
}
