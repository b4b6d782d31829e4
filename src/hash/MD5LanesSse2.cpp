// MD5 lanes in SSE2 registers: two interleaved groups of four. SSE2 has no rotate and
// no three-input logic, so the generic vector operations (two shifts and an OR,
// two-input logic) serve.
#include "hash/HashKernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include "hash/MD5Lanes.h"

namespace Quillet {

namespace {

struct stcSse2 : stcMd5VectorOps<uint32_t __attribute__((vector_size(16)))> {
  // Four 4x4 transposes, one per 16 bytes of the block.
  static void LoadBlock(Reg* x, const unsigned char* const* pp, size_t nOffset) {
    for (int g = 0; g < 4; g++) {
      __m128i r[4];
      for (int i = 0; i < 4; i++) r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pp[i] + nOffset + 16 * g));
      TransposeQuads(r, 4);
      for (int e = 0; e < 4; e++) x[4 * g + e] = Reg(r[e]);
    }
  }
};

}  // namespace

void Md5LanesSse2(uint32_t* p_pulState, const unsigned char* const* p_ppbData, size_t p_nBlocks,
                  unsigned p_uLanesUsed) {
  Md5LaneGroups<stcSse2>(p_pulState, p_ppbData, p_nBlocks, p_uLanesUsed);
}

}  // namespace Quillet

#endif
