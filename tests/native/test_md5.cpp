/*
 * Checks CHashMD5 against a table of digests, against the raw state words after hashing "abc", and
 * against itself: split input, unaligned starts and reuse of one object must all give the one-call
 * digest. Each hash runs BeginData, then ProcessData any number of times, then EndData; after
 * that, m_aulState holds the digest, and the buffer and count fields can be inspected. Md5 and
 * DigestHex wrap that sequence and render the four state words as hex.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "hash/MD5.h"

using namespace Quillet;

namespace {

// The digest's 16 bytes in memory order, as lowercase hex.
std::string DigestHex(const CHashMD5& p_Hash) {
  unsigned char ab[16];
  // memcpy takes the state words' bytes as stored, so the hex follows the host's byte order; the
  // little-endian words checked below print as the usual digest.
  std::memcpy(ab, p_Hash.m_aulState, 16);
  std::string s;
  char sz[3];
  for (unsigned char b : ab) {
    std::snprintf(sz, sizeof sz, "%02x", b);
    s += sz;
  }
  return s;
}

std::string Md5(const void* p_pData, size_t p_nLength) {
  CHashMD5 hash;
  hash.BeginData();
  hash.ProcessData(p_pData, static_cast<uint32_t>(p_nLength));
  hash.EndData();
  return DigestHex(hash);
}

std::string Md5(const std::string& p_str) { return Md5(p_str.data(), p_str.size()); }

std::vector<unsigned char> RandomBytes(size_t p_nLength, unsigned p_uSeed) {
  std::mt19937 rng(p_uSeed);
  std::vector<unsigned char> v(p_nLength);
  for (auto& b : v) b = static_cast<unsigned char>(rng());
  return v;
}

// Lengths with n mod 64 = 56 get no pad byte (the 56 and 120 rows); every other length
// gives the usual MD5 digest.
TEST(Md5Engine, DigestTable) {
  struct Case {
    std::string strData;
    const char* pszDigest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
      {std::string(56, 'a'), "959729528c4d3149aaed8b0aca8859bb"},
      {std::string(57, 'a'), "652b906d60af96844ebd21b674f35e93"},
      {std::string(120, 'a'), "9636cf2d40650b47f6912aac2b8a9649"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.strData.size());
    EXPECT_EQ(Md5(c.strData), c.pszDigest);
  }
}

TEST(Md5Engine, StateWordsHoldTheDigestLittleEndian) {
  CHashMD5 hash;
  hash.BeginData();
  hash.ProcessData("abc", 3);
  hash.EndData();
  EXPECT_EQ(hash.m_aulState[0], 0x98500190u);
  EXPECT_EQ(hash.m_aulState[1], 0xB04FD23Cu);
  EXPECT_EQ(hash.m_aulState[2], 0x7D3F96D6u);
  EXPECT_EQ(hash.m_aulState[3], 0x727FE128u);
}

// Every way of cutting the same bytes, from unaligned starts and with empty calls
// between the pieces, gives the one-call digest; the lengths cover the no-pad class.
TEST(Md5Engine, PiecesOfAnySizeGiveTheOneCallDigest) {
  const std::vector<unsigned char> storage = RandomBytes(1200, 7);
  // Each split is cycled until n bytes are fed and the last piece is clipped, so {129, 3} on 300
  // bytes gives 129, 3, 129 and 39.
  const std::vector<std::vector<size_t>> splits = {
      {10, 60, 1, 64, 100, 65}, {1}, {55}, {56}, {63}, {64}, {65}, {0, 7, 0, 121}, {129, 3},
  };
  for (size_t offset : {size_t{0}, size_t{1}, size_t{3}}) {
    // 56 + 64·9 = 632 adds a longer member of the n mod 64 = 56 class beside 56 and 120; offset 3
    // plus 1100 stays inside the 1200 bytes.
    for (size_t n : {size_t{0}, size_t{1}, size_t{56}, size_t{63}, size_t{64}, size_t{120}, size_t{300},
                     size_t{56 + 64 * 9}, size_t{1100}}) {
      const unsigned char* data = storage.data() + offset;
      const std::string whole = Md5(data, n);
      for (const auto& split : splits) {
        CHashMD5 hash;
        hash.BeginData();
        size_t pos = 0;
        for (size_t i = 0; pos < n; i++) {
          size_t piece = std::min(split[i % split.size()], n - pos);
          hash.ProcessData(data + pos, static_cast<uint32_t>(piece));
          pos += piece;
        }
        // An empty call after the last piece must not change the digest.
        hash.ProcessData(data, 0);
        hash.EndData();
        SCOPED_TRACE(testing::Message() << "offset " << offset << " length " << n << " first piece " << split[0]);
        EXPECT_EQ(DigestHex(hash), whole);
      }
    }
  }
}

TEST(Md5Engine, EndLeavesEmptyBufferAndTheDataCount) {
  const std::vector<unsigned char> data = RandomBytes(200, 8);
  // 184 is 56 + 128, a third length of the no-pad class.
  for (size_t n : {size_t{0}, size_t{1}, size_t{55}, size_t{56}, size_t{57}, size_t{64}, size_t{120}, size_t{184}}) {
    SCOPED_TRACE(n);
    CHashMD5 hash;
    hash.BeginData();
    hash.ProcessData(data.data(), static_cast<uint32_t>(n));
    hash.EndData();
    EXPECT_EQ(hash.m_ulBufferLength, 0u);
    // m_ullCount counts the bytes fed, not bits, and EndData leaves nothing buffered, whatever n
    // mod 64 is.
    EXPECT_EQ(hash.m_ullCount, n);
  }
}

TEST(Md5Engine, BeginDataStartsAFreshComputation) {
  CHashMD5 hash;
  hash.BeginData();
  // 38 bytes leave a partial block buffered; the second BeginData must discard it, or the "abc"
  // digest would differ.
  hash.ProcessData("some earlier file with a partial block", 38);
  hash.EndData();
  hash.BeginData();
  hash.ProcessData("abc", 3);
  hash.EndData();
  EXPECT_EQ(DigestHex(hash), "900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
