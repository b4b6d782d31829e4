// Variable-length unsigned integers, seven bits to a byte with the high bit set on
// every byte but the last, and the zigzag map that gives small signed differences
// short forms. Used where many small numbers are held packed in memory.
#pragma once

#include <cstdint>

namespace Quillet {

// The bytes PutVarInt writes for p_ull: 1 to 10.
inline uint32_t VarIntLength(uint64_t p_ull) {
  uint32_t n = 1;
  while (p_ull >= 0x80) {
    p_ull >>= 7;
    ++n;
  }
  return n;
}

// Writes p_ull at p_pOut; returns the byte after it.
inline uint8_t* PutVarInt(uint8_t* p_pOut, uint64_t p_ull) {
  while (p_ull >= 0x80) {
    *p_pOut++ = static_cast<uint8_t>(p_ull | 0x80);
    p_ull >>= 7;
  }
  *p_pOut++ = static_cast<uint8_t>(p_ull);
  return p_pOut;
}

// Reads a number PutVarInt wrote; returns the byte after it. The input is trusted
// (it was written by PutVarInt in this process).
inline const uint8_t* GetVarInt(const uint8_t* p_pIn, uint64_t* p_pull) {
  uint64_t value = *p_pIn & 0x7f;
  uint32_t shift = 7;
  while (*p_pIn++ & 0x80) {
    value |= static_cast<uint64_t>(*p_pIn & 0x7f) << shift;
    shift += 7;
  }
  *p_pull = value;
  return p_pIn;
}

// The difference p_ullValue - p_ullBase (modulo 2^64) as an unsigned number that is
// small when the difference is small either way; FromZigZag undoes it.
inline uint64_t ZigZagDifference(uint64_t p_ullValue, uint64_t p_ullBase) {
  const int64_t d = static_cast<int64_t>(p_ullValue - p_ullBase);
  return (static_cast<uint64_t>(d) << 1) ^ static_cast<uint64_t>(d >> 63);
}
inline uint64_t FromZigZag(uint64_t p_ullBase, uint64_t p_ullZigZag) {
  const uint64_t d = (p_ullZigZag >> 1) ^ (0 - (p_ullZigZag & 1));
  return p_ullBase + d;
}

}  // namespace Quillet
