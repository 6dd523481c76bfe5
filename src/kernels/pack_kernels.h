#pragma once
// Pack kernels: the chunk's float samples into one packed layout each. Named by pack
// kind 'A'..'X'; 'C' and 'Q' expand compacted runs while they write.

#include <cstdint>

#include "kernels/pipeline_records.h"

// Dispatcher (slot 100): calls the kernel of the descriptor's kind; other kinds do nothing.
void PackSamples(void* destination, const UnpackContext* context, uint32_t pixels, uint32_t stride,
                 const PackDescriptor* descriptor);

void PackKernelA(void*, const UnpackContext*, uint32_t, uint32_t);  // 'G15K'
void PackKernelB(void*, const UnpackContext*, uint32_t, uint32_t);  // '2CLR'
void PackKernelC(void*, const UnpackContext*, uint32_t, uint32_t);  // 'PRGB', 'PLAB', 'pABC' (runs)
void PackKernelD(void*, const UnpackContext*, uint32_t, uint32_t);  // 'ABCD', '4CLR'
void PackKernelE(void*, const UnpackContext*, uint32_t, uint32_t);  // '5CLR'
void PackKernelF(void*, const UnpackContext*, uint32_t, uint32_t);
void PackKernelG(void*, const UnpackContext*, uint32_t, uint32_t);
void PackKernelH(void*, const UnpackContext*, uint32_t, uint32_t);
void PackKernelI(void*, const UnpackContext*, uint32_t, uint32_t);
void PackKernelJ(void*, const UnpackContext*, uint32_t, uint32_t);
void PackKernelK(void*, const UnpackContext*, uint32_t, uint32_t);
void PackKernelL(void*, const UnpackContext*, uint32_t, uint32_t);
void PackKernelM(void*, const UnpackContext*, uint32_t, uint32_t);
void PackKernelN(void*, const UnpackContext*, uint32_t, uint32_t);
void PackKernelO(void*, const UnpackContext*, uint32_t, uint32_t);  // 'FCLR'
void PackKernelP(void*, const UnpackContext*, uint32_t, uint32_t);  // 'CMYK': complement of the ink
void PackKernelQ(void*, const UnpackContext*, uint32_t, uint32_t);  // 'PXYZ' (runs)
void PackKernelR(void*, const UnpackContext*, uint32_t, uint32_t);  // 'gfk0'
void PackKernelS(void*, const UnpackContext*, uint32_t, uint32_t);  // 'fRGB'
void PackKernelT(void*, const UnpackContext*, uint32_t, uint32_t);  // 'fXYZ'
void PackKernelU(void*, const UnpackContext*, uint32_t, uint32_t);  // gray record
void PackKernelV(void*, const UnpackContext*, uint32_t, uint32_t);  // 3-channel record
void PackKernelW(void*, const UnpackContext*, uint32_t, uint32_t);  // 4-channel record
void PackKernelX(void*, const UnpackContext*, uint32_t, uint32_t);  // Lab record

// SSE4.1 variants (x86-64), chosen by the kernel table for 'C', 'P' and 'Q'; stride 4 only,
// 'C' and 'Q' only on chunks that were not compacted (others take the scalar kernel).
void PackKernelCSse41(void*, const UnpackContext*, uint32_t, uint32_t);
void PackKernelPSse41(void*, const UnpackContext*, uint32_t, uint32_t);
void PackKernelQSse41(void*, const UnpackContext*, uint32_t, uint32_t);
