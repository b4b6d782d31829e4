// MD5 over data that arrives in pieces. Block transform, start words and constants
// are those of RFC 1321. The end step feeds (56 - n) mod 64 pad bytes and then the bit
// count, so a length n with n mod 64 = 56 gets no pad byte at all: stored checksum
// files carry digests made this way, and for every other length the digest is the
// usual MD5.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Quillet {

class CHashMD5 {
 public:
  CHashMD5() = default;
  virtual ~CHashMD5() {}

  void BeginData();
  void ProcessData(const void* p_pData, uint32_t p_ulLength);
  void EndData();

  uint64_t m_ullCount = 0;
  uint32_t m_aulState[4] = {0, 0, 0, 0};
  uint32_t m_ulBufferLength = 0;
  unsigned char m_abBuffer[64] = {};

  // Runs the block transform over p_nBlocks whole blocks read straight from p_pbData;
  // the one-lane kernel of the multi-buffer manager is this function.
  static void TransformBlocks(uint32_t* p_pulState, const unsigned char* p_pbData, size_t p_nBlocks);

 private:
  void Transform();
};

}  // namespace Quillet
