// SHA-256 in eight lanes of AVX2 registers, with the generic vector operations.
#include "hash/HashKernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include "hash/SHA256Lanes.h"

namespace Quillet {

namespace {

// LoadLaneBlock leaves message word k of all eight lanes in register k, but in memory byte order.
// The byte shuffle then reverses each 4-byte word so the words read big-endian, as SHA-256 needs.
// _mm256_shuffle_epi8 shuffles within each 128-bit half, so the same pattern is given for both
// halves.
struct stcAvx2 : stcSha256VectorOps<uint32_t __attribute__((vector_size(32)))> {
  static void LoadBlock(Reg* x, const unsigned char* const* pp, size_t nOffset) {
    __m256i* r = reinterpret_cast<__m256i*>(x);
    LoadLaneBlock(r, pp, nOffset);
    const __m256i swap = _mm256_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3, 12, 13, 14, 15, 8, 9,
                                         10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
    for (int k = 0; k < 16; k++) r[k] = _mm256_shuffle_epi8(r[k], swap);
  }
};

}  // namespace

// The unnamed lane count is ignored: every call hashes all eight lanes.
void Sha256LanesAvx2(uint32_t* p_pulState, const unsigned char* const* p_ppbData, size_t p_nBlocks, unsigned) {
  Sha256LaneBlocks<stcAvx2>(p_pulState, p_ppbData, p_nBlocks);
}

}  // namespace Quillet

#endif
