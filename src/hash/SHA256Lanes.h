// The multi-lane SHA-256 block loop, written once over a vector type. V gives the
// lane count kLanes, a register type Reg of 32-bit words (one per lane), and
// LoadBlock, which reads the next 64-byte block of every lane so that register k
// holds big-endian message word k of all lanes. stcSha256VectorOps gives the rest for
// GCC vector types of any width; a kernel overrides what its instruction set does
// better. Included only by the kernel files, hence the unnamed namespace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "hash/LaneTranspose.h"
#include "hash/SHA256Constants.h"

namespace Quillet {
namespace {

template <class R>
struct stcSha256VectorOps : stcLaneVectorOps<R> {
  using typename stcLaneVectorOps<R>::Reg;
  using stcLaneVectorOps<R>::kLanes;
  template <int s>
  static Reg Rotr(Reg v) {
    return (v >> s) | (v << (32 - s));
  }
  static Reg Xor3(Reg a, Reg b, Reg c) { return a ^ b ^ c; }
  static Reg Ch(Reg e, Reg f, Reg g) { return g ^ (e & (f ^ g)); }
  static Reg Maj(Reg a, Reg b, Reg c) { return (a & b) | (c & (a | b)); }
};

// Runs p_nBlocks blocks in every lane; word w of lane i is p_pulState[w * kLanes + i].
template <class V>
inline void Sha256LaneBlocks(uint32_t* p_pulState, const unsigned char* const* p_ppbData, size_t p_nBlocks) {
  using Reg = typename V::Reg;
  constexpr unsigned L = V::kLanes;
  Reg H[8];
  for (unsigned w = 0; w < 8; w++) H[w] = V::Load(p_pulState + w * L);
  for (size_t nOffset = 0; nOffset < 64 * p_nBlocks; nOffset += 64) {
    Reg x[16];
    V::LoadBlock(x, p_ppbData, nOffset);
    Reg a = H[0], b = H[1], c = H[2], d = H[3], e = H[4], f = H[5], g = H[6], h = H[7];
    // The schedule is kept as a ring of sixteen words, each replaced once it is used.
#pragma GCC unroll 64
    for (unsigned i = 0; i < 64; i++) {
      if (i >= 16) {
        const Reg w15 = x[(i - 15) & 15], w2 = x[(i - 2) & 15];
        const Reg s0 = V::Xor3(V::template Rotr<7>(w15), V::template Rotr<18>(w15), w15 >> 3);
        const Reg s1 = V::Xor3(V::template Rotr<17>(w2), V::template Rotr<19>(w2), w2 >> 10);
        x[i & 15] = x[i & 15] + s0 + x[(i - 7) & 15] + s1;
      }
      const Reg t1 = h + V::Xor3(V::template Rotr<6>(e), V::template Rotr<11>(e), V::template Rotr<25>(e)) +
                     V::Ch(e, f, g) + (V::Set(kSha256Rounds[i]) + x[i & 15]);
      const Reg t2 = V::Xor3(V::template Rotr<2>(a), V::template Rotr<13>(a), V::template Rotr<22>(a)) + V::Maj(a, b, c);
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    H[0] += a;
    H[1] += b;
    H[2] += c;
    H[3] += d;
    H[4] += e;
    H[5] += f;
    H[6] += g;
    H[7] += h;
  }
  for (unsigned w = 0; w < 8; w++) V::Store(p_pulState + w * L, H[w]);
}

}  // namespace
}  // namespace Quillet
