// SHA-256 with the SHA instructions (sha256rnds2, sha256msg1, sha256msg2). The state
// is kept as the register pair ABEF and CDGH that sha256rnds2 works on. Each
// sha256rnds2 waits for the one before, so the two-lane kernel runs two messages
// interleaved to fill the time one message leaves unused.
#include "hash/HashKernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "hash/SHA256Constants.h"

namespace Quillet {

namespace {

// N messages side by side; p_pulState[m] holds the eight words of message m.
template <int N>
inline void ShaNiBlocks(uint32_t* const* p_ppulState, const unsigned char* const* p_ppbData, size_t p_nBlocks) {
  const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i abef[N], cdgh[N];
  for (int m = 0; m < N; m++) {
    const __m128i dcba = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p_ppulState[m])), 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p_ppulState[m] + 4)), 0x1B);
    abef[m] = _mm_alignr_epi8(dcba, efgh, 8);
    cdgh[m] = _mm_blend_epi16(efgh, dcba, 0xF0);
  }
  for (size_t nOffset = 0; nOffset < 64 * p_nBlocks; nOffset += 64) {
    __m128i saveAbef[N], saveCdgh[N], w[N][4];
    for (int m = 0; m < N; m++) {
      saveAbef[m] = abef[m];
      saveCdgh[m] = cdgh[m];
    }
#pragma GCC unroll 16
    for (int i = 0; i < 16; i++) {
      const __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kSha256Rounds + 4 * i));
      for (int m = 0; m < N; m++) {
        __m128i& cur = w[m][i & 3];
        if (i < 4) {
          cur = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p_ppbData[m] + nOffset + 16 * i)),
                                 swap);
        } else {
          // Words 4i..4i+3 from the four groups before: w[i-4], w[i-3] through msg1,
          // the words w[i-1..] needs at offset -7 by alignr, then msg2.
          const __m128i prev = w[m][(i - 1) & 3];
          cur = _mm_sha256msg1_epu32(cur, w[m][(i - 3) & 3]);
          cur = _mm_add_epi32(cur, _mm_alignr_epi8(prev, w[m][(i - 2) & 3], 4));
          cur = _mm_sha256msg2_epu32(cur, prev);
        }
        __m128i t = _mm_add_epi32(cur, k);
        cdgh[m] = _mm_sha256rnds2_epu32(cdgh[m], abef[m], t);
        t = _mm_shuffle_epi32(t, 0x0E);
        abef[m] = _mm_sha256rnds2_epu32(abef[m], cdgh[m], t);
      }
    }
    for (int m = 0; m < N; m++) {
      abef[m] = _mm_add_epi32(abef[m], saveAbef[m]);
      cdgh[m] = _mm_add_epi32(cdgh[m], saveCdgh[m]);
    }
  }
  for (int m = 0; m < N; m++) {
    const __m128i feba = _mm_shuffle_epi32(abef[m], 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh[m], 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p_ppulState[m]), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p_ppulState[m] + 4), _mm_alignr_epi8(dchg, feba, 8));
  }
}

}  // namespace

void Sha256BlocksShaNi(uint32_t* p_pulState, const unsigned char* p_pbData, size_t p_nBlocks) {
  uint32_t* const apulState[1] = {p_pulState};
  const unsigned char* const apbData[1] = {p_pbData};
  ShaNiBlocks<1>(apulState, apbData, p_nBlocks);
}

void Sha256LanesShaNi(uint32_t* p_pulState, const unsigned char* const* p_ppbData, size_t p_nBlocks,
                      unsigned p_uLanesUsed) {
  // Lane-major words in and out: word w of lane i is p_pulState[2w + i].
  uint32_t aulState[2][8];
  for (int m = 0; m < 2; m++)
    for (int w = 0; w < 8; w++) aulState[m][w] = p_pulState[2 * w + m];
  uint32_t* const apulState[2] = {aulState[0], aulState[1]};
  if (p_uLanesUsed <= 1)
    ShaNiBlocks<1>(apulState, p_ppbData, p_nBlocks);
  else
    ShaNiBlocks<2>(apulState, p_ppbData, p_nBlocks);
  for (int m = 0; m < 2; m++)
    for (int w = 0; w < 8; w++) p_pulState[2 * w + m] = aulState[m][w];
}

}  // namespace Quillet

#endif
