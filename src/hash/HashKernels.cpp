#include "hash/HashKernels.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "hash/MD5.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define QUILLET_X86 1
#endif

namespace Quillet {

namespace {

struct stcCpu {
  bool bSse2 = false;
  bool bPclmul = false;
  bool bAvx2 = false;
  bool bAvx512 = false;  // F, VL and BW, with the system saving the whole register state
  bool bVpclmul = false;
};

#ifdef QUILLET_X86
uint64_t ReadXcr0() {
  uint32_t ulLow, ulHigh;
  __asm__ volatile("xgetbv" : "=a"(ulLow), "=d"(ulHigh) : "c"(0));
  return (static_cast<uint64_t>(ulHigh) << 32) | ulLow;
}

stcCpu AskCpu() {
  stcCpu cpu;
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return cpu;
  cpu.bSse2 = (d >> 26) & 1;
  cpu.bPclmul = cpu.bSse2 && ((c >> 1) & 1);
  const bool bOsXsave = (c >> 27) & 1, bAvx = (c >> 28) & 1;
  if (!bOsXsave || !bAvx) return cpu;
  const uint64_t ullXcr0 = ReadXcr0();
  const bool bYmmState = (ullXcr0 & 0x6) == 0x6;
  const bool bZmmState = (ullXcr0 & 0xE6) == 0xE6;
  if (!bYmmState || !__get_cpuid_count(7, 0, &a, &b, &c, &d)) return cpu;
  cpu.bAvx2 = (b >> 5) & 1;
  const bool bF = (b >> 16) & 1, bBw = (b >> 30) & 1, bVl = (b >> 31) & 1;
  cpu.bAvx512 = bZmmState && cpu.bAvx2 && bF && bBw && bVl;
  cpu.bVpclmul = cpu.bAvx512 && cpu.bPclmul && ((c >> 10) & 1);
  return cpu;
}
#else
stcCpu AskCpu() { return {}; }
#endif

const stcCpu& Cpu() {
  static const stcCpu cpu = AskCpu();
  return cpu;
}

void Md5LanesScalar(uint32_t* p_pulState, const unsigned char* const* p_ppbData, size_t p_nBlocks, unsigned) {
  CHashMD5::TransformBlocks(p_pulState, p_ppbData[0], p_nBlocks);
}

const stcMd5Kernel g_aMd5Kernels[] = {
    {Md5Kernel::Scalar, 1, Md5LanesScalar, "scalar"},
#ifdef QUILLET_X86
    {Md5Kernel::Sse2, 8, Md5LanesSse2, "sse2"},
    {Md5Kernel::Avx2, 16, Md5LanesAvx2, "avx2"},
    {Md5Kernel::Avx512, 32, Md5LanesAvx512, "avx512"},
#endif
};

bool Md5KernelRuns(Md5Kernel p_eKernel) {
  switch (p_eKernel) {
    case Md5Kernel::Scalar: return true;
    case Md5Kernel::Sse2: return Cpu().bSse2;
    case Md5Kernel::Avx2: return Cpu().bAvx2;
    case Md5Kernel::Avx512: return Cpu().bAvx512;
  }
  return false;
}

const char* const g_apszCrcKernels[] = {"table", "pclmul", "vpclmul"};

// The index of the name the variable holds in p_ppszNames, or -1.
int ForcedKernel(const char* p_pszVariable, const char* const* p_ppszNames, int p_iCount) {
  const char* psz = std::getenv(p_pszVariable);
  if (psz == nullptr) return -1;
  for (int i = 0; i < p_iCount; i++)
    if (std::strcmp(psz, p_ppszNames[i]) == 0) return i;
  return -1;
}

}  // namespace

const stcMd5Kernel* FindMd5Kernel(Md5Kernel p_eKernel) {
  for (const stcMd5Kernel& kernel : g_aMd5Kernels)
    if (kernel.eKernel == p_eKernel) return Md5KernelRuns(p_eKernel) ? &kernel : nullptr;
  return nullptr;
}

const stcMd5Kernel& DefaultMd5Kernel() {
  static const stcMd5Kernel* const pKernel = [] {
    const char* apszNames[std::size(g_aMd5Kernels)];
    for (size_t i = 0; i < std::size(g_aMd5Kernels); i++) apszNames[i] = g_aMd5Kernels[i].pszName;
    const int iForced = ForcedKernel("QUILLET_MD5_KERNEL", apszNames, static_cast<int>(std::size(apszNames)));
    if (iForced >= 0 && Md5KernelRuns(g_aMd5Kernels[iForced].eKernel)) return &g_aMd5Kernels[iForced];
    const stcMd5Kernel* pBest = &g_aMd5Kernels[0];
    for (const stcMd5Kernel& kernel : g_aMd5Kernels)
      if (Md5KernelRuns(kernel.eKernel)) pBest = &kernel;
    return pBest;
  }();
  return *pKernel;
}

PfnCrcFold FindCrcFold(CrcKernel p_eKernel) {
#ifdef QUILLET_X86
  switch (p_eKernel) {
    case CrcKernel::Table: return nullptr;
    case CrcKernel::Pclmul: return Cpu().bPclmul ? FoldCrc32 : nullptr;
    case CrcKernel::Vpclmul: return Cpu().bVpclmul ? FoldCrc32Vpclmul : nullptr;
  }
#endif
  (void)p_eKernel;
  return nullptr;
}

bool CrcKernelAvailable(CrcKernel p_eKernel) {
  return p_eKernel == CrcKernel::Table || FindCrcFold(p_eKernel) != nullptr;
}

CrcKernel DefaultCrcKernel() {
  static const CrcKernel eKernel = [] {
    const int iForced = ForcedKernel("QUILLET_CRC_KERNEL", g_apszCrcKernels, 3);
    if (iForced >= 0 && CrcKernelAvailable(static_cast<CrcKernel>(iForced))) return static_cast<CrcKernel>(iForced);
    for (CrcKernel e : {CrcKernel::Vpclmul, CrcKernel::Pclmul})
      if (CrcKernelAvailable(e)) return e;
    return CrcKernel::Table;
  }();
  return eKernel;
}

}  // namespace Quillet
