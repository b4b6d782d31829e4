// Multi-buffer SHA-256 (see LaneManager.h). aulDigest of a finished job holds the
// eight digest words H0..H7. The kernels: two interleaved streams with the SHA
// instructions, 16 lanes with AVX-512, 8 lanes with AVX2, 1 without.
#pragma once

#include <cstdint>

#include "hash/HashKernels.h"
#include "hash/LaneManager.h"
#include "hash/SHA256.h"

namespace Quillet {

struct stcSha256Lanes {
  static constexpr unsigned kWords = 8;
  static constexpr unsigned kMaxLanes = 16;
  using Kernel = stcSha256Kernel;
  static constexpr const uint32_t (&kStart)[8] = kSha256Start;
  static constexpr bool kBigEndianCount = true;
  // 0x80 and zeros up to 56 mod 64: always at least one byte.
  static uint32_t PadLength(uint64_t p_ullCount) { return static_cast<uint32_t>(((55 - p_ullCount) & 63) + 1); }
  static const Kernel& DefaultKernel() { return DefaultSha256Kernel(); }
};

using CSHA256Manager = CLaneManager<stcSha256Lanes>;

}  // namespace Quillet
