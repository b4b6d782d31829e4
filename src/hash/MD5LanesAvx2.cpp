// MD5 lanes in AVX2 registers, two interleaved groups of eight, with the generic
// vector operations.
#include "hash/HashKernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include "hash/MD5Lanes.h"

namespace Quillet {

namespace {

struct stcAvx2 : stcMd5VectorOps<uint32_t __attribute__((vector_size(32)))> {
  static void LoadBlock(Reg* x, const unsigned char* const* pp, size_t nOffset) {
    LoadLaneBlock(reinterpret_cast<__m256i*>(x), pp, nOffset);
  }
};

}  // namespace

void Md5LanesAvx2(uint32_t* p_pulState, const unsigned char* const* p_ppbData, size_t p_nBlocks,
                  unsigned p_uLanesUsed) {
  Md5LaneGroups<stcAvx2>(p_pulState, p_ppbData, p_nBlocks, p_uLanesUsed);
}

}  // namespace Quillet

#endif
