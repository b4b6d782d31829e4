// MD5 lanes in AVX2 registers, two interleaved groups of eight, with the generic
// vector operations.
#include "hash/HashKernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include "hash/MD5Lanes.h"

namespace Quillet {

namespace {

struct stcAvx2 : stcMd5VectorOps<uint32_t __attribute__((vector_size(32)))> {
  // Two 8x8 transposes, one per 32 bytes of the block: 4x4 inside each 128-bit half,
  // then the halves.
  static void LoadBlock(Reg* x, const unsigned char* const* pp, size_t nOffset) {
    for (int h = 0; h < 2; h++) {
      __m256i r[8];
      for (int i = 0; i < 8; i++) r[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pp[i] + nOffset + 32 * h));
      TransposeQuads(r, 8);
      for (int e = 0; e < 4; e++) {
        x[8 * h + e] = Reg(_mm256_permute2x128_si256(r[e], r[e + 4], 0x20));
        x[8 * h + e + 4] = Reg(_mm256_permute2x128_si256(r[e], r[e + 4], 0x31));
      }
    }
  }
};

}  // namespace

void Md5LanesAvx2(uint32_t* p_pulState, const unsigned char* const* p_ppbData, size_t p_nBlocks,
                  unsigned p_uLanesUsed) {
  Md5LaneGroups<stcAvx2>(p_pulState, p_ppbData, p_nBlocks, p_uLanesUsed);
}

}  // namespace Quillet

#endif
