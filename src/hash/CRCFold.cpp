/*
 * Derives the fold constants from a polynomial and, on x86, supplies the 128-bit carry-less fold.
 * Four 16-byte accumulators take 64 bytes per step, are merged into one, which then takes the
 * remaining whole 16-byte blocks and is stored as the remainder. Elsewhere the fold consumes
 * nothing, so the table path does all the work.
 */
#include "hash/CRCFold.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUILLET_CRC_FOLD 1
#endif

namespace Quillet {

namespace {

// x^n modulo the generator, in the usual left-shifting (unreflected) form.
uint32_t PowerMod(unsigned p_uExponent, uint32_t p_ulGenerator) {
  uint32_t r = 1;
  // r starts as x^0; each step multiplies by x and reduces when the top bit falls out.
  for (unsigned i = 0; i < p_uExponent; i++) r = (r & 0x80000000u) ? (r << 1) ^ p_ulGenerator : r << 1;
  return r;
}

uint32_t Reflect32(uint32_t v) {
  uint32_t r = 0;
  // Bit 0 of v becomes bit 31 of r and so on.
  for (int i = 0; i < 32; i++, v >>= 1) r = (r << 1) | (v & 1);
  return r;
}

}  // namespace

void MakeCrcFoldConstants(uint32_t p_ulPolynomial, stcCrcFoldConstants& p_Constants) {
  // The right-shift constant is the generator with its bits mirrored.
  const uint32_t ulGenerator = Reflect32(p_ulPolynomial);
  auto constant = [&](unsigned p_uExponent) {
    // Reflected because the register shifts right, then moved up one bit.
    return static_cast<uint64_t>(Reflect32(PowerMod(p_uExponent, ulGenerator))) << 1;
  };
  // For a stride of d bits the pair is d + 32 and d - 32: Fold multiplies the low 64-bit half by
  // the first and the high half by the second, as _mm_set_epi64x puts the first value low.
  const unsigned auExponents[4] = {4 * 128 + 32, 4 * 128 - 32, 128 + 32, 128 - 32};
  for (int i = 0; i < 4; i++) p_Constants.aullFold[i] = constant(auExponents[i]);
  // The wide fold steps 256 bytes, sixteen 128-bit blocks.
  p_Constants.aullFold256[0] = constant(16 * 128 + 32);
  p_Constants.aullFold256[1] = constant(16 * 128 - 32);
}

#ifdef QUILLET_CRC_FOLD

namespace {

// Moves the accumulator forward by the constants' stride and XORs in the block found there.
__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i p_x, __m128i p_k, __m128i p_next) {
  __m128i lo = _mm_clmulepi64_si128(p_x, p_k, 0x00);
  __m128i hi = _mm_clmulepi64_si128(p_x, p_k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(lo, hi), p_next);
}

__attribute__((target("sse2"))) inline __m128i Load(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

}  // namespace

__attribute__((target("pclmul,sse2"))) size_t FoldCrc32(uint32_t p_ulCrc, const unsigned char* p_pbData,
                                                          size_t p_nLength, const stcCrcFoldConstants& p_Constants,
                                                          unsigned char* p_pbRemainder) {
  const unsigned char* p = p_pbData;
  size_t n = p_nLength;
  // The register enters the first four bytes, as in the table path; at least 64 bytes must be
  // present.
  __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(p_ulCrc)));
  __m128i x2 = Load(p + 16), x3 = Load(p + 32), x4 = Load(p + 48);
  p += 64;
  n -= 64;

  const auto& k = p_Constants.aullFold;
  const __m128i k512 = _mm_set_epi64x(static_cast<long long>(k[1]), static_cast<long long>(k[0]));
  // Four accumulators kept 16 bytes apart do not depend on each other.
  for (; n >= 64; p += 64, n -= 64) {
    x1 = Fold(x1, k512, Load(p));
    x2 = Fold(x2, k512, Load(p + 16));
    x3 = Fold(x3, k512, Load(p + 32));
    x4 = Fold(x4, k512, Load(p + 48));
  }

  const __m128i k128 = _mm_set_epi64x(static_cast<long long>(k[3]), static_cast<long long>(k[2]));
  // Each merge moves x1 forward one 16-byte block onto the next accumulator.
  x1 = Fold(x1, k128, x2);
  x1 = Fold(x1, k128, x3);
  x1 = Fold(x1, k128, x4);
  // Fewer than 16 bytes stay unread and are excluded from the returned count.
  for (; n >= 16; p += 16, n -= 16) x1 = Fold(x1, k128, Load(p));

  _mm_storeu_si128(reinterpret_cast<__m128i*>(p_pbRemainder), x1);
  return static_cast<size_t>(p - p_pbData);
}

#else

// Consumes no bytes.
size_t FoldCrc32(uint32_t, const unsigned char*, size_t, const stcCrcFoldConstants&, unsigned char*) { return 0; }

#endif

}  // namespace Quillet
