// SHA-256 over data that arrives in pieces, as FIPS 180-4 defines it: the digest is
// the eight state words H0..H7 after the end step, and their big-endian bytes in
// that order are the 32 bytes sha256sum prints.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hash/HashKernels.h"

namespace Quillet {

inline constexpr uint32_t kSha256Start[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

class CHashSHA256 {
 public:
  // p_pfnBlocks: the one-stream block transform (the default is the fastest the
  // processor runs).
  explicit CHashSHA256(PfnSha256Blocks p_pfnBlocks = DefaultSha256Blocks()) : m_pfnBlocks(p_pfnBlocks) {}

  void BeginData();
  void ProcessData(const void* p_pData, size_t p_nLength);
  void EndData();

  uint64_t m_ullCount = 0;
  uint32_t m_aulState[8] = {};
  uint32_t m_ulBufferLength = 0;
  unsigned char m_abBuffer[64] = {};

  // The portable block transform: p_nBlocks whole blocks read from p_pbData.
  static void TransformBlocks(uint32_t* p_pulState, const unsigned char* p_pbData, size_t p_nBlocks);

 private:
  PfnSha256Blocks m_pfnBlocks;
};

}  // namespace Quillet
