// MD5 lanes in AVX-512 registers: two groups of sixteen, run interleaved (the second
// only when it holds work; see MD5Lanes.h). Each round function is one three-input
// logic instruction (vpternlogd) and each rotate one vprold, so what waits for the
// previous step is a chain of four instructions; the message is a 16x16 word
// transpose of the lanes' blocks, done in four passes of sixteen shuffles.
#include "hash/HashKernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include "hash/MD5Lanes.h"

namespace Quillet {

namespace {

struct stcAvx512 : stcMd5VectorOps<uint32_t __attribute__((vector_size(64)))> {
  // Truth tables over (b, c, d): F = b ? c : d, G = d ? b : c, H = b ^ c ^ d,
  // I = c ^ (b | ~d). The generic rotate compiles to vprold.
  static Reg F(Reg b, Reg c, Reg d) { return Ternary<0xCA>(b, c, d); }
  static Reg G(Reg b, Reg c, Reg d) { return Ternary<0xE4>(b, c, d); }
  static Reg H(Reg b, Reg c, Reg d) { return Ternary<0x96>(b, c, d); }
  static Reg I(Reg b, Reg c, Reg d) { return Ternary<0x39>(b, c, d); }
  template <int imm>
  static Reg Ternary(Reg b, Reg c, Reg d) {
    return Reg(_mm512_ternarylogic_epi32(__m512i(b), __m512i(c), __m512i(d), imm));
  }
  static void LoadBlock(Reg* x, const unsigned char* const* pp, size_t nOffset) {
    LoadLaneBlock(reinterpret_cast<__m512i*>(x), pp, nOffset);
  }
};

}  // namespace

void Md5LanesAvx512(uint32_t* p_pulState, const unsigned char* const* p_ppbData, size_t p_nBlocks,
                  unsigned p_uLanesUsed) {
  Md5LaneGroups<stcAvx512>(p_pulState, p_ppbData, p_nBlocks, p_uLanesUsed);
}

}  // namespace Quillet

#endif
