#pragma once
// The side effects of the options 'CMS ' (the engine list decides whether a kind is
// available) and 'pOpt' (the kernel table is copied again), which every engine the library
// creates carries.

#include "runtime/qor_options.h"

const QOROptionEffects& LibraryOptionEffects() noexcept;
