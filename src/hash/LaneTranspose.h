// Loading one 64-byte block of every lane into registers that each hold one message
// word of all lanes: a word transpose of the lanes' blocks, written once for every
// register width the including kernel file is built for. Included only by the kernel
// files, each built for its own instruction set, hence the unnamed namespace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace Quillet {
namespace {

// The register basics every lane kernel shares: a GCC vector of 32-bit words, loaded,
// stored and filled with one value.
template <class R>
struct stcLaneVectorOps {
  using Reg = R;
  static constexpr unsigned kLanes = sizeof(R) / 4;
  static Reg Load(const uint32_t* p) {
    Reg v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  static void Store(uint32_t* p, Reg v) { std::memcpy(p, &v, sizeof v); }
  static Reg Set(uint32_t v) { return Reg{} + v; }
};


#if defined(__SSE2__)
// Interleaving of 32-bit and 64-bit elements inside each 128-bit part.
#define QLANE_UNPACK(T, prefix)                                                           \
  inline T UnpackLo32(T a, T b) { return prefix##_unpacklo_epi32(a, b); }                \
  inline T UnpackHi32(T a, T b) { return prefix##_unpackhi_epi32(a, b); }                \
  inline T UnpackLo64(T a, T b) { return prefix##_unpacklo_epi64(a, b); }                \
  inline T UnpackHi64(T a, T b) { return prefix##_unpackhi_epi64(a, b); }
QLANE_UNPACK(__m128i, _mm)
#ifdef __AVX2__
QLANE_UNPACK(__m256i, _mm256)
#endif
#ifdef __AVX512F__
QLANE_UNPACK(__m512i, _mm512)
#endif
#undef QLANE_UNPACK

// The 4x4 word transposes inside every 128-bit part of p_nLanes lanes' registers:
// afterwards r[4m + e] holds, in its part q, word 4q + e of lanes 4m to 4m + 3.
template <class T>
inline void TransposeQuads(T* r, unsigned p_nLanes) {
  T t[16];
  for (unsigned i = 0; i < p_nLanes; i += 2) {
    t[i] = UnpackLo32(r[i], r[i + 1]);
    t[i + 1] = UnpackHi32(r[i], r[i + 1]);
  }
  for (unsigned i = 0; i < p_nLanes; i += 4) {
    r[i] = UnpackLo64(t[i], t[i + 2]);
    r[i + 1] = UnpackHi64(t[i], t[i + 2]);
    r[i + 2] = UnpackLo64(t[i + 1], t[i + 3]);
    r[i + 3] = UnpackHi64(t[i + 1], t[i + 3]);
  }
}

// Four 4x4 transposes, one per 16 bytes of the block: four lanes.
inline void LoadLaneBlock(__m128i* x, const unsigned char* const* pp, size_t nOffset) {
  for (int g = 0; g < 4; g++) {
    __m128i r[4];
    for (int i = 0; i < 4; i++) r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pp[i] + nOffset + 16 * g));
    TransposeQuads(r, 4);
    for (int e = 0; e < 4; e++) x[4 * g + e] = r[e];
  }
}
#endif

#ifdef __AVX2__
// Two 8x8 transposes, one per 32 bytes of the block: 4x4 inside each 128-bit half,
// then the halves. Eight lanes.
inline void LoadLaneBlock(__m256i* x, const unsigned char* const* pp, size_t nOffset) {
  for (int h = 0; h < 2; h++) {
    __m256i r[8];
    for (int i = 0; i < 8; i++) r[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pp[i] + nOffset + 32 * h));
    TransposeQuads(r, 8);
    for (int e = 0; e < 4; e++) {
      x[8 * h + e] = _mm256_permute2x128_si256(r[e], r[e + 4], 0x20);
      x[8 * h + e + 4] = _mm256_permute2x128_si256(r[e], r[e + 4], 0x31);
    }
  }
}
#endif

#ifdef __AVX512F__
// A 16x16 word transpose in four passes of sixteen shuffles. Sixteen lanes.
inline void LoadLaneBlock(__m512i* x, const unsigned char* const* pp, size_t nOffset) {
  __m512i r[16];
  for (int i = 0; i < 16; i++) r[i] = _mm512_loadu_si512(pp[i] + nOffset);
  TransposeQuads(r, 16);
  // A 4x4 transpose of the 128-bit parts puts word 4q + e of all lanes together.
  for (int e = 0; e < 4; e++) {
    const __m512i v0 = _mm512_shuffle_i32x4(r[e], r[4 + e], 0x44), v1 = _mm512_shuffle_i32x4(r[e], r[4 + e], 0xEE);
    const __m512i v2 = _mm512_shuffle_i32x4(r[8 + e], r[12 + e], 0x44);
    const __m512i v3 = _mm512_shuffle_i32x4(r[8 + e], r[12 + e], 0xEE);
    x[e] = _mm512_shuffle_i32x4(v0, v2, 0x88);
    x[4 + e] = _mm512_shuffle_i32x4(v0, v2, 0xDD);
    x[8 + e] = _mm512_shuffle_i32x4(v1, v3, 0x88);
    x[12 + e] = _mm512_shuffle_i32x4(v1, v3, 0xDD);
  }
}
#endif

}  // namespace
}  // namespace Quillet
