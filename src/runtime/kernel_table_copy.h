#pragma once
// The copy of the kernel dispatch table into writable memory.

// Once per process, under its own process-wide lock (engine creation).
void CopyKernelTableOnce();
// Again, without that lock: the caller holds the engine lock and no ICC engine transform
// exists (option 'pOpt').
void CopyKernelTableUnlocked();
