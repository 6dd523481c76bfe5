#pragma once
// The bounded copy of kernel slot 1, for runtime code that copies into buffers of
// known size. Callers turn a non-zero result into 'parm'.

#include "kernels/memory_kernels.h"
