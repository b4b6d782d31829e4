// Feeding a hash of 64-byte blocks from data in pieces of any length: whole blocks of
// the caller's data are transformed where they lie; only a block that straddles two
// pieces is gathered in the hash's own buffer. The digest is the same either way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Quillet {

// p_abBuffer holds p_ulBuffered bytes of an unfinished block; p_blocks(data, count)
// transforms count whole blocks at data.
template <typename Blocks>
inline void FeedBlocks(unsigned char (&p_abBuffer)[64], uint32_t& p_ulBuffered, const unsigned char* p_pb,
                       size_t p_n, Blocks&& p_blocks) {
  if (p_ulBuffered != 0) {
    const size_t nFree = 64 - p_ulBuffered;
    if (p_n < nFree) {
      std::memcpy(p_abBuffer + p_ulBuffered, p_pb, p_n);
      p_ulBuffered += static_cast<uint32_t>(p_n);
      return;
    }
    std::memcpy(p_abBuffer + p_ulBuffered, p_pb, nFree);
    p_blocks(p_abBuffer, size_t{1});
    p_ulBuffered = 0;
    p_pb += nFree;
    p_n -= nFree;
  }
  if (p_n >= 64) {
    p_blocks(p_pb, p_n / 64);
    p_pb += p_n & ~size_t{63};
    p_n &= 63;
  }
  if (p_n != 0) {
    std::memcpy(p_abBuffer, p_pb, p_n);
    p_ulBuffered = static_cast<uint32_t>(p_n);
  }
}

}  // namespace Quillet
