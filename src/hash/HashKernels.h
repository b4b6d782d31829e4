// Run-time choice of the hash kernels. The processor is asked once which instruction
// sets it has (and the system whether it saves the wide registers); every kernel below
// is a plain function pointer, so a build runs everywhere and uses what the machine
// offers. QUILLET_MD5_KERNEL (scalar, sse2, avx2, avx512), QUILLET_SHA256_KERNEL
// (scalar, shani, avx2, avx512) and QUILLET_CRC_KERNEL (table, pclmul, vpclmul) force
// a kernel for testing; one the processor lacks is ignored and the default stays.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hash/CRCFold.h"

namespace Quillet {

enum class Md5Kernel { Scalar, Sse2, Avx2, Avx512 };
enum class Sha256Kernel { Scalar, ShaNi, Avx2, Avx512 };
enum class CrcKernel { Table, Pclmul, Vpclmul };

// Runs p_nBlocks blocks in every lane at once. Lane i reads its blocks from
// p_ppbData[i] on; its chaining word w is p_pulState[w * L + i] for a kernel of L
// lanes. Lanes from p_uLanesUsed on may be left alone: a kernel that runs two groups
// of lanes interleaved skips the second when it holds no work.
using PfnLanes = void (*)(uint32_t* p_pulState, const unsigned char* const* p_ppbData, size_t p_nBlocks,
                          unsigned p_uLanesUsed);

template <class E>
struct stcLaneKernel {
  E eKernel;
  unsigned uLanes;
  unsigned uGroupLanes;  // the lanes of the first group, which the kernel always reads
  PfnLanes pfnBlocks;
  const char* pszName;
};
using stcMd5Kernel = stcLaneKernel<Md5Kernel>;
using stcSha256Kernel = stcLaneKernel<Sha256Kernel>;

// The kernel, or nullptr when this processor cannot run it.
const stcMd5Kernel* FindMd5Kernel(Md5Kernel p_eKernel);
// The widest kernel the processor runs, or the one QUILLET_MD5_KERNEL names.
const stcMd5Kernel& DefaultMd5Kernel();

// The SHA-256 kernel, or nullptr when this processor cannot run it.
const stcSha256Kernel* FindSha256Kernel(Sha256Kernel p_eKernel);
// The kernel for many messages at once: the one that measured fastest among those
// the processor runs, or the one QUILLET_SHA256_KERNEL names.
const stcSha256Kernel& DefaultSha256Kernel();

// SHA-256 over one message: p_nBlocks blocks read from p_pbData.
using PfnSha256Blocks = void (*)(uint32_t* p_pulState, const unsigned char* p_pbData, size_t p_nBlocks);
// The one-message transform of a kernel (the lane kernels give the scalar one).
PfnSha256Blocks Sha256Blocks(Sha256Kernel p_eKernel);
// The fastest one-message transform the processor runs, or the one
// QUILLET_SHA256_KERNEL names.
PfnSha256Blocks DefaultSha256Blocks();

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
void Sha256BlocksShaNi(uint32_t* p_pulState, const unsigned char* p_pbData, size_t p_nBlocks);
void Sha256LanesShaNi(uint32_t* p_pulState, const unsigned char* const* p_ppbData, size_t p_nBlocks,
                      unsigned p_uLanesUsed);
void Sha256LanesAvx2(uint32_t* p_pulState, const unsigned char* const* p_ppbData, size_t p_nBlocks,
                     unsigned p_uLanesUsed);
void Sha256LanesAvx512(uint32_t* p_pulState, const unsigned char* const* p_ppbData, size_t p_nBlocks,
                       unsigned p_uLanesUsed);

}  // namespace Quillet
