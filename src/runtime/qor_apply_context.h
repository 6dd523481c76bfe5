#pragma once
// Context of one apply, handed down the apply path into the staging routines and the packing
// converter. The engine keeps a record of the same shape whose u32 is the apply counter.

#include <cstddef>
#include <cstdint>

struct QORApplyContext {
  uint32_t ditherState;   // the engine's record: the apply counter
  uint8_t stackCheck;     // the stack-room check runs only when set
  uint64_t stackBase;     // address the room is measured from
  uint32_t stackSize;     // bytes of stack from the base
};

static_assert(offsetof(QORApplyContext, ditherState) == 0, "kernels read the dither state first");
static_assert(offsetof(QORApplyContext, stackCheck) == 4);
static_assert(offsetof(QORApplyContext, stackBase) == 8);
static_assert(offsetof(QORApplyContext, stackSize) == 16);
static_assert(sizeof(QORApplyContext) == 24);
