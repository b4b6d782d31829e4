// The wide fold: four 512-bit accumulators take 256 bytes per step, each 128-bit lane
// folded by the carry-less multiply of VPCLMULQDQ. The accumulators are then folded
// into one and its four lanes into the same 16-byte remainder the 128-bit fold gives.
// Built with AVX-512 and VPCLMULQDQ enabled; called only where the processor has both.
#include "hash/CRCFold.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace Quillet {

namespace {

inline __m512i Fold(__m512i p_x, __m512i p_k, __m512i p_next) {
  return _mm512_ternarylogic_epi32(_mm512_clmulepi64_epi128(p_x, p_k, 0x00), _mm512_clmulepi64_epi128(p_x, p_k, 0x11),
                                   p_next, 0x96);
}

inline __m128i Fold(__m128i p_x, __m128i p_k, __m128i p_next) {
  return _mm_ternarylogic_epi32(_mm_clmulepi64_si128(p_x, p_k, 0x00), _mm_clmulepi64_si128(p_x, p_k, 0x11), p_next,
                                0x96);
}

inline __m512i Load(const unsigned char* p) { return _mm512_loadu_si512(p); }

inline __m128i Pair(const uint64_t* p_pullConstants) {
  return _mm_set_epi64x(static_cast<long long>(p_pullConstants[1]), static_cast<long long>(p_pullConstants[0]));
}

}  // namespace

size_t FoldCrc32Vpclmul(uint32_t p_ulCrc, const unsigned char* p_pbData, size_t p_nLength,
                        const stcCrcFoldConstants& p_Constants, unsigned char* p_pbRemainder) {
  const unsigned char* p = p_pbData;
  size_t n = p_nLength;
  __m512i z0 = _mm512_xor_si512(Load(p), _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(p_ulCrc))));
  __m512i z1 = Load(p + 64), z2 = Load(p + 128), z3 = Load(p + 192);
  p += 256;
  n -= 256;

  const __m512i k2048 = _mm512_broadcast_i32x4(Pair(p_Constants.aullFold256));
  for (; n >= 256; p += 256, n -= 256) {
    z0 = Fold(z0, k2048, Load(p));
    z1 = Fold(z1, k2048, Load(p + 64));
    z2 = Fold(z2, k2048, Load(p + 128));
    z3 = Fold(z3, k2048, Load(p + 192));
  }

  const __m512i k512 = _mm512_broadcast_i32x4(Pair(p_Constants.aullFold));
  z0 = Fold(z0, k512, z1);
  z0 = Fold(z0, k512, z2);
  z0 = Fold(z0, k512, z3);
  for (; n >= 64; p += 64, n -= 64) z0 = Fold(z0, k512, Load(p));

  const __m128i k128 = Pair(p_Constants.aullFold + 2);
  __m128i x = _mm512_castsi512_si128(z0);
  x = Fold(x, k128, _mm512_extracti32x4_epi32(z0, 1));
  x = Fold(x, k128, _mm512_extracti32x4_epi32(z0, 2));
  x = Fold(x, k128, _mm512_extracti32x4_epi32(z0, 3));
  for (; n >= 16; p += 16, n -= 16) x = Fold(x, k128, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));

  _mm_storeu_si128(reinterpret_cast<__m128i*>(p_pbRemainder), x);
  return static_cast<size_t>(p - p_pbData);
}

}  // namespace Quillet

#endif
