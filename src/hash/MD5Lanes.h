// The multi-lane MD5 block loop, written once over a vector type. V gives the lane
// count kLanes, a register type Reg of 32-bit words (one per lane), Set, Add, the round
// functions F, G, H, I, Rotl<s>, and LoadBlock, which reads the next 64-byte block of
// every lane and transposes it so that register k holds message word k of all lanes.
// stcMd5VectorOps gives all but LoadBlock for GCC vector types of any width; a kernel
// overrides what its instruction set does better. Included only by the kernel files,
// each built for its own instruction set, hence the unnamed namespace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "hash/LaneTranspose.h"
#include "hash/MD5Steps.h"

namespace Quillet {
namespace {

template <class R>
struct stcMd5VectorOps : stcLaneVectorOps<R> {
  using typename stcLaneVectorOps<R>::Reg;
  using stcLaneVectorOps<R>::kLanes;
  static Reg Add(Reg a, Reg b) { return a + b; }
  // The parts without b first, so they are ready before b is.
  static Reg F(Reg b, Reg c, Reg d) { return ((c ^ d) & b) ^ d; }
  static Reg G(Reg b, Reg c, Reg d) { return (c & ~d) | (b & d); }
  static Reg H(Reg b, Reg c, Reg d) { return (c ^ d) ^ b; }
  static Reg I(Reg b, Reg c, Reg d) { return (b | ~d) ^ c; }
  template <int s>
  static Reg Rotl(Reg v) {
    return (v << s) | (v >> (32 - s));
  }
};

// Runs the first G register groups of V's lanes, of a kernel whose state rows hold
// L words. The groups are interleaved step by step: one group's steps form a chain in
// which every instruction waits for the one before, so a second group fills the time
// that waiting leaves unused.
template <class V, unsigned G, unsigned L>
inline void Md5LaneBlocks(uint32_t* p_pulState, const unsigned char* const* p_ppbData, size_t p_nBlocks) {
  using Reg = typename V::Reg;
  Reg A[G], B[G], C[G], D[G];
  for (unsigned g = 0; g < G; g++) {
    const uint32_t* pul = p_pulState + g * V::kLanes;
    A[g] = V::Load(pul);
    B[g] = V::Load(pul + L);
    C[g] = V::Load(pul + 2 * L);
    D[g] = V::Load(pul + 3 * L);
  }
#define QMD5_CONSTANT(f, a, b, c, d, k, t, s) t,
  alignas(64) static constexpr uint32_t kaulT[64] = {QMD5_STEPS(QMD5_CONSTANT)};
#undef QMD5_CONSTANT
  for (size_t nOffset = 0; nOffset < 64 * p_nBlocks; nOffset += 64) {
    // The constants are read from memory in every block, which costs a load where
    // keeping 64 broadcast registers would not fit.
    const uint32_t* pulT = kaulT;
    __asm__("" : "+r"(pulT));
    unsigned uStep = 0;
    Reg x[G][16], a[G], b[G], c[G], d[G];
    for (unsigned g = 0; g < G; g++) {
      V::LoadBlock(x[g], p_ppbData + g * V::kLanes, nOffset);
      a[g] = A[g];
      b[g] = B[g];
      c[g] = C[g];
      d[g] = D[g];
    }
    // The sum of a, the message word and the constant is formed first and kept out of
    // the compiler's reordering, so that only F, one add, the rotate and the add of b
    // wait for the previous step.
#define QMD5_LANE_STEP(f, a, b, c, d, k, t, s)                                 \
  _Pragma("GCC unroll 4") for (unsigned g = 0; g < G; g++) {                  \
    Reg u = V::Add(a[g], V::Add(x[g][k], V::Set(pulT[uStep])));              \
    __asm__("" : "+v"(u));                                                    \
    a[g] = V::Add(V::template Rotl<s>(V::Add(u, V::f(b[g], c[g], d[g]))), b[g]); \
  }                                                                           \
  uStep++;
    QMD5_STEPS(QMD5_LANE_STEP)
#undef QMD5_LANE_STEP
    for (unsigned g = 0; g < G; g++) {
      A[g] = V::Add(A[g], a[g]);
      B[g] = V::Add(B[g], b[g]);
      C[g] = V::Add(C[g], c[g]);
      D[g] = V::Add(D[g], d[g]);
    }
  }
  for (unsigned g = 0; g < G; g++) {
    uint32_t* pul = p_pulState + g * V::kLanes;
    V::Store(pul, A[g]);
    V::Store(pul + L, B[g]);
    V::Store(pul + 2 * L, C[g]);
    V::Store(pul + 3 * L, D[g]);
  }
}

// A kernel of two register groups; when the lanes in use fit in the first group, the
// second is left alone.
template <class V>
inline void Md5LaneGroups(uint32_t* p_pulState, const unsigned char* const* p_ppbData, size_t p_nBlocks,
                          unsigned p_uLanesUsed) {
  if (p_uLanesUsed <= V::kLanes)
    Md5LaneBlocks<V, 1, 2 * V::kLanes>(p_pulState, p_ppbData, p_nBlocks);
  else
    Md5LaneBlocks<V, 2, 2 * V::kLanes>(p_pulState, p_ppbData, p_nBlocks);
}

}  // namespace
}  // namespace Quillet
