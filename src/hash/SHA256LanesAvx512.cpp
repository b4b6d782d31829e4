// SHA-256 in sixteen lanes of AVX-512 registers: every rotate is one vprord, every
// three-way XOR, Ch and Maj one three-input logic instruction (vpternlogd).
#include "hash/HashKernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include "hash/SHA256Lanes.h"

namespace Quillet {

namespace {

struct stcAvx512 : stcSha256VectorOps<uint32_t __attribute__((vector_size(64)))> {
  template <int imm>
  static Reg Ternary(Reg a, Reg b, Reg c) {
    return Reg(_mm512_ternarylogic_epi32(__m512i(a), __m512i(b), __m512i(c), imm));
  }
  // Truth tables over (a, b, c): a ^ b ^ c; a ? b : c; the majority.
  static Reg Xor3(Reg a, Reg b, Reg c) { return Ternary<0x96>(a, b, c); }
  static Reg Ch(Reg e, Reg f, Reg g) { return Ternary<0xCA>(e, f, g); }
  static Reg Maj(Reg a, Reg b, Reg c) { return Ternary<0xE8>(a, b, c); }
  static void LoadBlock(Reg* x, const unsigned char* const* pp, size_t nOffset) {
    __m512i* r = reinterpret_cast<__m512i*>(x);
    LoadLaneBlock(r, pp, nOffset);
    const __m512i swap = _mm512_broadcast_i32x4(_mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3));
    for (int k = 0; k < 16; k++) r[k] = _mm512_shuffle_epi8(r[k], swap);
  }
};

}  // namespace

void Sha256LanesAvx512(uint32_t* p_pulState, const unsigned char* const* p_ppbData, size_t p_nBlocks, unsigned) {
  Sha256LaneBlocks<stcAvx512>(p_pulState, p_ppbData, p_nBlocks);
}

}  // namespace Quillet

#endif
