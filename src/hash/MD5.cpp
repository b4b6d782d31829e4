#include "hash/MD5.h"

#include <bit>
#include <cstring>

#include "hash/BlockFeed.h"
#include "hash/MD5Steps.h"

namespace Quillet {

namespace {

inline uint32_t LoadLE32(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

// Each step adds the message word and constant first, since they do not depend on
// the previous step; the round functions are written so that the part not involving
// b can start early: G as a sum of two disjoint masks, I with ~d ready in advance.
#define QMD5_F(a, b, c, d, x, t, s) \
  a += (x) + (t);                   \
  a += ((c ^ d) & b) ^ d;           \
  a = std::rotl(a, s) + b;
#define QMD5_G(a, b, c, d, x, t, s) \
  a += (x) + (t);                   \
  a += (c & ~d);                    \
  a += (b & d);                     \
  a = std::rotl(a, s) + b;
#define QMD5_H(a, b, c, d, x, t, s) \
  a += (x) + (t);                   \
  a += (c ^ d) ^ b;                 \
  a = std::rotl(a, s) + b;
#define QMD5_I(a, b, c, d, x, t, s) \
  a += (x) + (t);                   \
  a += (b | ~d) ^ c;                \
  a = std::rotl(a, s) + b;

}  // namespace

void CHashMD5::TransformBlocks(uint32_t* p_pulState, const unsigned char* p_pbData, size_t p_nBlocks) {
  uint32_t A = p_pulState[0], B = p_pulState[1], C = p_pulState[2], D = p_pulState[3];
  for (; p_nBlocks != 0; p_nBlocks--, p_pbData += 64) {
    uint32_t x[16];
    for (int i = 0; i < 16; i++) x[i] = LoadLE32(p_pbData + 4 * i);
    uint32_t a = A, b = B, c = C, d = D;

#define QMD5_STEP(f, a, b, c, d, k, t, s) QMD5_##f(a, b, c, d, x[k], t, s)
    QMD5_STEPS(QMD5_STEP)
#undef QMD5_STEP

    A += a;
    B += b;
    C += c;
    D += d;
  }
  p_pulState[0] = A;
  p_pulState[1] = B;
  p_pulState[2] = C;
  p_pulState[3] = D;
}

void CHashMD5::Transform() { TransformBlocks(m_aulState, m_abBuffer, 1); }

void CHashMD5::BeginData() {
  m_ullCount = 0;
  m_ulBufferLength = 0;
  m_aulState[0] = 0x67452301;
  m_aulState[1] = 0xEFCDAB89;
  m_aulState[2] = 0x98BADCFE;
  m_aulState[3] = 0x10325476;
}

void CHashMD5::ProcessData(const void* p_pData, uint32_t p_ulLength) {
  if (p_ulLength == 0) return;
  m_ullCount += p_ulLength;
  // The gathered block goes through Transform; whole blocks of the data where they lie.
  FeedBlocks(m_abBuffer, m_ulBufferLength, static_cast<const unsigned char*>(p_pData), p_ulLength,
             [this](const unsigned char* p_pb, size_t p_nBlocks) {
               if (p_pb == m_abBuffer) {
                 Transform();
               } else {
                 TransformBlocks(m_aulState, p_pb, p_nBlocks);
               }
             });
}

void CHashMD5::EndData() {
  static const unsigned char abPad[64] = {0x80};
  const uint64_t ullCount = m_ullCount;
  ProcessData(abPad, static_cast<uint32_t>((0 - ullCount - 8) & 63));
  unsigned char abBits[8];
  const uint64_t ullBits = ullCount * 8;
  for (int i = 0; i < 8; i++) abBits[i] = static_cast<unsigned char>(ullBits >> (8 * i));
  ProcessData(abBits, 8);
  m_ullCount = ullCount;
}

}  // namespace Quillet
