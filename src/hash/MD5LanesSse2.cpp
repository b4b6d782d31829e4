// MD5 lanes in SSE2 registers: two interleaved groups of four. SSE2 has no rotate and
// no three-input logic, so the generic vector operations (two shifts and an OR,
// two-input logic) serve.
#include "hash/HashKernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include "hash/MD5Lanes.h"

namespace Quillet {

namespace {

struct stcSse2 : stcMd5VectorOps<uint32_t __attribute__((vector_size(16)))> {
  static void LoadBlock(Reg* x, const unsigned char* const* pp, size_t nOffset) {
    LoadLaneBlock(reinterpret_cast<__m128i*>(x), pp, nOffset);
  }
};

}  // namespace

void Md5LanesSse2(uint32_t* p_pulState, const unsigned char* const* p_ppbData, size_t p_nBlocks,
                  unsigned p_uLanesUsed) {
  Md5LaneGroups<stcSse2>(p_pulState, p_ppbData, p_nBlocks, p_uLanesUsed);
}

}  // namespace Quillet

#endif
