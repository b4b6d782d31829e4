#include "hash/MD5.h"

#include <bit>
#include <cstring>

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

    QMD5_F(a, b, c, d, x[0], 0xd76aa478, 7)
    QMD5_F(d, a, b, c, x[1], 0xe8c7b756, 12)
    QMD5_F(c, d, a, b, x[2], 0x242070db, 17)
    QMD5_F(b, c, d, a, x[3], 0xc1bdceee, 22)
    QMD5_F(a, b, c, d, x[4], 0xf57c0faf, 7)
    QMD5_F(d, a, b, c, x[5], 0x4787c62a, 12)
    QMD5_F(c, d, a, b, x[6], 0xa8304613, 17)
    QMD5_F(b, c, d, a, x[7], 0xfd469501, 22)
    QMD5_F(a, b, c, d, x[8], 0x698098d8, 7)
    QMD5_F(d, a, b, c, x[9], 0x8b44f7af, 12)
    QMD5_F(c, d, a, b, x[10], 0xffff5bb1, 17)
    QMD5_F(b, c, d, a, x[11], 0x895cd7be, 22)
    QMD5_F(a, b, c, d, x[12], 0x6b901122, 7)
    QMD5_F(d, a, b, c, x[13], 0xfd987193, 12)
    QMD5_F(c, d, a, b, x[14], 0xa679438e, 17)
    QMD5_F(b, c, d, a, x[15], 0x49b40821, 22)

    QMD5_G(a, b, c, d, x[1], 0xf61e2562, 5)
    QMD5_G(d, a, b, c, x[6], 0xc040b340, 9)
    QMD5_G(c, d, a, b, x[11], 0x265e5a51, 14)
    QMD5_G(b, c, d, a, x[0], 0xe9b6c7aa, 20)
    QMD5_G(a, b, c, d, x[5], 0xd62f105d, 5)
    QMD5_G(d, a, b, c, x[10], 0x02441453, 9)
    QMD5_G(c, d, a, b, x[15], 0xd8a1e681, 14)
    QMD5_G(b, c, d, a, x[4], 0xe7d3fbc8, 20)
    QMD5_G(a, b, c, d, x[9], 0x21e1cde6, 5)
    QMD5_G(d, a, b, c, x[14], 0xc33707d6, 9)
    QMD5_G(c, d, a, b, x[3], 0xf4d50d87, 14)
    QMD5_G(b, c, d, a, x[8], 0x455a14ed, 20)
    QMD5_G(a, b, c, d, x[13], 0xa9e3e905, 5)
    QMD5_G(d, a, b, c, x[2], 0xfcefa3f8, 9)
    QMD5_G(c, d, a, b, x[7], 0x676f02d9, 14)
    QMD5_G(b, c, d, a, x[12], 0x8d2a4c8a, 20)

    QMD5_H(a, b, c, d, x[5], 0xfffa3942, 4)
    QMD5_H(d, a, b, c, x[8], 0x8771f681, 11)
    QMD5_H(c, d, a, b, x[11], 0x6d9d6122, 16)
    QMD5_H(b, c, d, a, x[14], 0xfde5380c, 23)
    QMD5_H(a, b, c, d, x[1], 0xa4beea44, 4)
    QMD5_H(d, a, b, c, x[4], 0x4bdecfa9, 11)
    QMD5_H(c, d, a, b, x[7], 0xf6bb4b60, 16)
    QMD5_H(b, c, d, a, x[10], 0xbebfbc70, 23)
    QMD5_H(a, b, c, d, x[13], 0x289b7ec6, 4)
    QMD5_H(d, a, b, c, x[0], 0xeaa127fa, 11)
    QMD5_H(c, d, a, b, x[3], 0xd4ef3085, 16)
    QMD5_H(b, c, d, a, x[6], 0x04881d05, 23)
    QMD5_H(a, b, c, d, x[9], 0xd9d4d039, 4)
    QMD5_H(d, a, b, c, x[12], 0xe6db99e5, 11)
    QMD5_H(c, d, a, b, x[15], 0x1fa27cf8, 16)
    QMD5_H(b, c, d, a, x[2], 0xc4ac5665, 23)

    QMD5_I(a, b, c, d, x[0], 0xf4292244, 6)
    QMD5_I(d, a, b, c, x[7], 0x432aff97, 10)
    QMD5_I(c, d, a, b, x[14], 0xab9423a7, 15)
    QMD5_I(b, c, d, a, x[5], 0xfc93a039, 21)
    QMD5_I(a, b, c, d, x[12], 0x655b59c3, 6)
    QMD5_I(d, a, b, c, x[3], 0x8f0ccc92, 10)
    QMD5_I(c, d, a, b, x[10], 0xffeff47d, 15)
    QMD5_I(b, c, d, a, x[1], 0x85845dd1, 21)
    QMD5_I(a, b, c, d, x[8], 0x6fa87e4f, 6)
    QMD5_I(d, a, b, c, x[15], 0xfe2ce6e0, 10)
    QMD5_I(c, d, a, b, x[6], 0xa3014314, 15)
    QMD5_I(b, c, d, a, x[13], 0x4e0811a1, 21)
    QMD5_I(a, b, c, d, x[4], 0xf7537e82, 6)
    QMD5_I(d, a, b, c, x[11], 0xbd3af235, 10)
    QMD5_I(c, d, a, b, x[2], 0x2ad7d2bb, 15)
    QMD5_I(b, c, d, a, x[9], 0xeb86d391, 21)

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

// Whole blocks of the caller's data are transformed in place; only a block that
// straddles two calls passes through m_abBuffer. The digest is the same either way.
void CHashMD5::ProcessData(const void* p_pData, uint32_t p_ulLength) {
  if (p_ulLength == 0) return;
  const unsigned char* p = static_cast<const unsigned char*>(p_pData);
  uint32_t n = p_ulLength;
  m_ullCount += n;
  if (m_ulBufferLength != 0) {
    uint32_t ulFree = 64 - m_ulBufferLength;
    if (n < ulFree) {
      std::memcpy(m_abBuffer + m_ulBufferLength, p, n);
      m_ulBufferLength += n;
      return;
    }
    std::memcpy(m_abBuffer + m_ulBufferLength, p, ulFree);
    Transform();
    m_ulBufferLength = 0;
    p += ulFree;
    n -= ulFree;
  }
  if (n >= 64) {
    TransformBlocks(m_aulState, p, n / 64);
    p += n & ~63u;
    n &= 63;
  }
  if (n != 0) {
    std::memcpy(m_abBuffer, p, n);
    m_ulBufferLength = n;
  }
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
