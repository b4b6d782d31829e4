#include "hash/HashKernels.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "hash/MD5.h"
#include "hash/SHA256.h"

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
  bool bSha = false;  // the SHA instructions, with SSSE3 and SSE4.1 beside them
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
  const bool bSsse3 = (c >> 9) & 1, bSse41 = (c >> 19) & 1;
  unsigned a7, b7, c7, d7;
  if (bSsse3 && bSse41 && __get_cpuid_count(7, 0, &a7, &b7, &c7, &d7)) cpu.bSha = (b7 >> 29) & 1;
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
    {Md5Kernel::Scalar, 1, 1, Md5LanesScalar, "scalar"},
#ifdef QUILLET_X86
    {Md5Kernel::Sse2, 8, 4, Md5LanesSse2, "sse2"},
    {Md5Kernel::Avx2, 16, 8, Md5LanesAvx2, "avx2"},
    {Md5Kernel::Avx512, 32, 16, Md5LanesAvx512, "avx512"},
#endif
};

void Sha256LanesScalar(uint32_t* p_pulState, const unsigned char* const* p_ppbData, size_t p_nBlocks, unsigned) {
  CHashSHA256::TransformBlocks(p_pulState, p_ppbData[0], p_nBlocks);
}

// In the order of preference, slowest first. Measured with bench/bench_hash.cpp on an
// AMD EPYC (Zen) with the SHA instructions and AVX2, many small messages: two
// interleaved SHA-NI streams hash 2.0 to 2.3 GB/s per core, eight AVX2 lanes 0.5 GB/s
// and one SHA-NI stream 1.25 GB/s (OpenSSL's one stream the same). The vector lanes
// spend about twenty instructions per round and lane group; sixteen AVX-512 lanes,
// with three-input logic and one-instruction rotates, do at most about three times
// what eight AVX2 lanes do, still short of the SHA instructions. So SHA-NI wherever
// the processor has it, AVX-512 lanes where it has those but no SHA-NI (the Skylake
// server generations), AVX2 lanes below them, and the portable kernel last.
const stcSha256Kernel g_aSha256Kernels[] = {
    {Sha256Kernel::Scalar, 1, 1, Sha256LanesScalar, "scalar"},
#ifdef QUILLET_X86
    {Sha256Kernel::Avx2, 8, 8, Sha256LanesAvx2, "avx2"},
    {Sha256Kernel::Avx512, 16, 16, Sha256LanesAvx512, "avx512"},
    {Sha256Kernel::ShaNi, 2, 1, Sha256LanesShaNi, "shani"},
#endif
};

bool Sha256KernelRuns(Sha256Kernel p_eKernel) {
  switch (p_eKernel) {
    case Sha256Kernel::Scalar: return true;
    case Sha256Kernel::ShaNi: return Cpu().bSha;
    case Sha256Kernel::Avx2: return Cpu().bAvx2;
    case Sha256Kernel::Avx512: return Cpu().bAvx512;
  }
  return false;
}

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


// The kernel of p_eKernel in a table, or nullptr when the processor cannot run it.
template <class K, size_t N, class E>
const K* FindKernel(const K (&p_aKernels)[N], E p_eKernel, bool (*p_pfnRuns)(E)) {
  for (const K& kernel : p_aKernels)
    if (kernel.eKernel == p_eKernel) return p_pfnRuns(p_eKernel) ? &kernel : nullptr;
  return nullptr;
}

// The kernel the variable names, if the processor runs it; else the last one of the
// table that it runs.
template <class K, size_t N, class E>
const K& ChooseKernel(const K (&p_aKernels)[N], const char* p_pszVariable, bool (*p_pfnRuns)(E)) {
  const char* apszNames[N];
  for (size_t i = 0; i < N; i++) apszNames[i] = p_aKernels[i].pszName;
  const int iForced = ForcedKernel(p_pszVariable, apszNames, static_cast<int>(N));
  if (iForced >= 0 && p_pfnRuns(p_aKernels[iForced].eKernel)) return p_aKernels[iForced];
  const K* pBest = &p_aKernels[0];
  for (const K& kernel : p_aKernels)
    if (p_pfnRuns(kernel.eKernel)) pBest = &kernel;
  return *pBest;
}

}  // namespace

const stcMd5Kernel* FindMd5Kernel(Md5Kernel p_eKernel) { return FindKernel(g_aMd5Kernels, p_eKernel, Md5KernelRuns); }

const stcMd5Kernel& DefaultMd5Kernel() {
  static const stcMd5Kernel& kernel = ChooseKernel(g_aMd5Kernels, "QUILLET_MD5_KERNEL", Md5KernelRuns);
  return kernel;
}

const stcSha256Kernel* FindSha256Kernel(Sha256Kernel p_eKernel) {
  return FindKernel(g_aSha256Kernels, p_eKernel, Sha256KernelRuns);
}

const stcSha256Kernel& DefaultSha256Kernel() {
  static const stcSha256Kernel& kernel = ChooseKernel(g_aSha256Kernels, "QUILLET_SHA256_KERNEL", Sha256KernelRuns);
  return kernel;
}

PfnSha256Blocks Sha256Blocks(Sha256Kernel p_eKernel) {
#ifdef QUILLET_X86
  if (p_eKernel == Sha256Kernel::ShaNi && Cpu().bSha) return Sha256BlocksShaNi;
#endif
  (void)p_eKernel;
  return CHashSHA256::TransformBlocks;
}

PfnSha256Blocks DefaultSha256Blocks() {
  // One message has no lanes to fill: SHA-NI where the processor has it, unless a
  // kernel is forced.
  static const PfnSha256Blocks pfn = [] {
    const char* psz = std::getenv("QUILLET_SHA256_KERNEL");
    return Sha256Blocks(psz == nullptr ? Sha256Kernel::ShaNi : DefaultSha256Kernel().eKernel);
  }();
  return pfn;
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
