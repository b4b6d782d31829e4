/*
 * SHA-256 over data fed in pieces, called in the order BeginData, any number of ProcessData calls,
 * then EndData. ProcessData adds to the byte count and passes the 64-byte buffer and the new data
 * to FeedBlocks. FeedBlocks' callback runs m_pfnBlocks over each run of whole blocks. EndData
 * feeds the pad and the big-endian bit count through the same path, so every block reaches the
 * same transform.
 */
#include "hash/SHA256.h"

#include <bit>
#include <cstring>

#include "hash/BlockFeed.h"
#include "hash/SHA256Constants.h"

namespace Quillet {

namespace {

inline uint32_t LoadBE32(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
  return v;
}

}  // namespace

// Once per block, expands the sixteen big-endian words into the 64-word schedule, runs the 64
// rounds on a copy of the state, then adds the copy back into p_pulState.
void CHashSHA256::TransformBlocks(uint32_t* p_pulState, const unsigned char* p_pbData, size_t p_nBlocks) {
  for (; p_nBlocks != 0; p_nBlocks--, p_pbData += 64) {
    uint32_t w[64];
    for (int i = 0; i < 16; i++) w[i] = LoadBE32(p_pbData + 4 * i);
    for (int i = 16; i < 64; i++) {
      const uint32_t s0 = std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = p_pulState[0], b = p_pulState[1], c = p_pulState[2], d = p_pulState[3];
    uint32_t e = p_pulState[4], f = p_pulState[5], g = p_pulState[6], h = p_pulState[7];
    for (int i = 0; i < 64; i++) {
      const uint32_t t1 = h + (std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25)) + (g ^ (e & (f ^ g))) +
                          kSha256Rounds[i] + w[i];
      const uint32_t t2 = (std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22)) + ((a & b) | (c & (a | b)));
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    p_pulState[0] += a;
    p_pulState[1] += b;
    p_pulState[2] += c;
    p_pulState[3] += d;
    p_pulState[4] += e;
    p_pulState[5] += f;
    p_pulState[6] += g;
    p_pulState[7] += h;
  }
}

void CHashSHA256::BeginData() {
  m_ullCount = 0;
  m_ulBufferLength = 0;
  std::memcpy(m_aulState, kSha256Start, sizeof m_aulState);
}

void CHashSHA256::ProcessData(const void* p_pData, size_t p_nLength) {
  if (p_nLength == 0) return;
  m_ullCount += p_nLength;
  FeedBlocks(m_abBuffer, m_ulBufferLength, static_cast<const unsigned char*>(p_pData), p_nLength,
             [this](const unsigned char* p_pb, size_t p_nBlocks) { m_pfnBlocks(m_aulState, p_pb, p_nBlocks); });
}

void CHashSHA256::EndData() {
  static const unsigned char abPad[64] = {0x80};
  const uint64_t ullCount = m_ullCount;
  // Gives 1 to 64 pad bytes, so that n + pad + 8 is a multiple of 64. For n = 3: (52 & 63) + 1 =
  // 53, and 3 + 53 + 8 = 64. For n = 56: (-1 & 63) + 1 = 64, a whole extra block. Unlike the MD5
  // end step, the 0x80 byte is always written.
  ProcessData(abPad, ((55 - ullCount) & 63) + 1);
  unsigned char abBits[8];
  const uint64_t ullBits = ullCount * 8;
  for (int i = 0; i < 8; i++) abBits[i] = static_cast<unsigned char>(ullBits >> (56 - 8 * i));
  ProcessData(abBits, 8);
  // The pad and the count went through ProcessData and raised m_ullCount, so it is set back to the
  // message length.
  m_ullCount = ullCount;
}

}  // namespace Quillet
