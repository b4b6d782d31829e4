// Multi-buffer MD5 (see LaneManager.h). aulDigest of a finished job holds what
// CHashMD5's m_aulState holds after EndData, its end step included: (56 - n) mod 64
// pad bytes, none at all when n mod 64 is 56, then the bit count, least significant
// byte first. The kernels: 32 lanes with AVX-512, 16 with AVX2, 8 with SSE2, 1 without.
#pragma once

#include <cstdint>

#include "hash/HashKernels.h"
#include "hash/LaneManager.h"

namespace Quillet {

struct stcMd5Lanes {
  static constexpr unsigned kWords = 4;
  static constexpr unsigned kMaxLanes = 32;
  using Kernel = stcMd5Kernel;
  static constexpr uint32_t kStart[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
  static constexpr bool kBigEndianCount = false;
  static uint32_t PadLength(uint64_t p_ullCount) { return static_cast<uint32_t>((0 - p_ullCount - 8) & 63); }
  static const Kernel& DefaultKernel() { return DefaultMd5Kernel(); }
};

using CMD5Manager = CLaneManager<stcMd5Lanes>;

}  // namespace Quillet
