// Run-time choice of the hash kernels. The processor is asked once which instruction
// sets it has (and the system whether it saves the wide registers); every kernel below
// is a plain function pointer, so a build runs everywhere and uses what the machine
// offers. QUILLET_MD5_KERNEL (scalar, sse2, avx2, avx512) and QUILLET_CRC_KERNEL
// (table, pclmul, vpclmul) force a kernel for testing; one the processor lacks is
// ignored and the default stays.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hash/CRCFold.h"

namespace Quillet {

enum class Md5Kernel { Scalar, Sse2, Avx2, Avx512 };
enum class CrcKernel { Table, Pclmul, Vpclmul };

// Runs p_nBlocks MD5 blocks in every lane at once. Lane i reads its blocks from
// p_ppbData[i] on; its chaining words A, B, C, D are p_pulState[i], [L + i], [2L + i]
// and [3L + i] for a kernel of L lanes. Lanes from p_uLanesUsed on may be left alone:
// the SIMD kernels run two register groups of lanes interleaved and skip the second
// when it holds no work.
using PfnMd5Lanes = void (*)(uint32_t* p_pulState, const unsigned char* const* p_ppbData, size_t p_nBlocks,
                             unsigned p_uLanesUsed);

struct stcMd5Kernel {
  Md5Kernel eKernel;
  unsigned uLanes;
  PfnMd5Lanes pfnBlocks;
  const char* pszName;
};

// The kernel, or nullptr when this processor cannot run it.
const stcMd5Kernel* FindMd5Kernel(Md5Kernel p_eKernel);
// The widest kernel the processor runs, or the one QUILLET_MD5_KERNEL names.
const stcMd5Kernel& DefaultMd5Kernel();

// The fold for a CRC kernel; nullptr for the table kernel and for a fold the processor
// cannot run.
PfnCrcFold FindCrcFold(CrcKernel p_eKernel);
bool CrcKernelAvailable(CrcKernel p_eKernel);
// The fastest CRC kernel the processor runs, or the one QUILLET_CRC_KERNEL names.
CrcKernel DefaultCrcKernel();

// The kernels themselves, each in its own file built for its instruction set.
void Md5LanesSse2(uint32_t* p_pulState, const unsigned char* const* p_ppbData, size_t p_nBlocks,
                  unsigned p_uLanesUsed);
void Md5LanesAvx2(uint32_t* p_pulState, const unsigned char* const* p_ppbData, size_t p_nBlocks,
                  unsigned p_uLanesUsed);
void Md5LanesAvx512(uint32_t* p_pulState, const unsigned char* const* p_ppbData, size_t p_nBlocks,
                    unsigned p_uLanesUsed);

}  // namespace Quillet
