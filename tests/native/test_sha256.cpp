/*
 * Tests SHA-256 in several ways: the one-stream CHashSHA256 against published vectors, given both
 * whole and in pieces; each multi-lane kernel run through CSHA256Manager against the one-stream
 * digest; the default kernels against OpenSSL when it is built in; and which kernel becomes the
 * default under QUILLET_SHA256_KERNEL. Hex and Digest turn a hash's state words into the hex
 * string that every check compares. Messages for the manager are stcMessage records; after
 * HashAll, a record holds its digest and a count of how often it was reported finished. The kernel
 * tests are parameterised, and each skips a kernel the processor cannot run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "LaneJobs.h"
#include "hash/HashKernels.h"
#include "hash/SHA256.h"
#include "hash/SHA256Manager.h"

#ifdef QUILLET_TEST_OPENSSL
#include <openssl/sha.h>
#endif

using namespace Quillet;

namespace {

// The digest words as sha256sum prints them.
std::string Hex(const uint32_t* p_pulWords) {
  // 64 hex digits plus a terminator; each snprintf writes 8 digits and a NUL, which the next word
  // overwrites, and the last NUL ends the string.
  char sz[65];
  for (int i = 0; i < 8; i++) std::snprintf(sz + 8 * i, 9, "%08x", p_pulWords[i]);
  return sz;
}

// The block function picks the kernel and defaults to CHashSHA256::TransformBlocks, the reference
// the lane tests compare against; the digest is read from m_aulState after EndData.
std::string Digest(const void* p_pData, size_t p_nLength, PfnSha256Blocks p_pfn = CHashSHA256::TransformBlocks) {
  CHashSHA256 hash(p_pfn);
  hash.BeginData();
  hash.ProcessData(p_pData, p_nLength);
  hash.EndData();
  return Hex(hash.m_aulState);
}

std::string Digest(const std::string& p_str, PfnSha256Blocks p_pfn = CHashSHA256::TransformBlocks) {
  return Digest(p_str.data(), p_str.size(), p_pfn);
}

struct stcVector {
  std::string strMessage;
  const char* pszDigest;
};

// The examples of FIPS 180-4 and short and long messages of the NIST byte-oriented
// test vectors.
const std::vector<stcVector>& KnownVectors() {
  // The list is static, so the million-byte message is built only once; later checks index it by
  // the same position as the messages built from it.
  static const std::vector<stcVector> vectors = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {"\xd3", "28969cdfa74a12c82f3bad960b0b000aca2ac329deea5c2328ebc6f2ba9802c1"},
      {"\x11\xaf", "5ca7133fa735326081558ac312c620eeca9970d1e70a4b95533d956f072d1f98"},
      {"\xb4\x19\x0e", "dff2e73091f6c05e528896c4c831b9448653dc2ff043528f6769437bc7b975c2"},
      {"\x74\xba\x25\x21", "b16aa56be3880d18cd41e68384cf1ec8c17680c45a02b1575dc1518923ae8b0e"},
  };
  return vectors;
}

TEST(Sha256, KnownVectorsWholeAndInPieces) {
  for (const stcVector& v : KnownVectors()) {
    SCOPED_TRACE(testing::Message() << "length " << v.strMessage.size());
    EXPECT_EQ(Digest(v.strMessage), v.pszDigest);
    // Pieces of awkward sizes: the block kept between calls and whole blocks in place.
    CHashSHA256 hash(CHashSHA256::TransformBlocks);
    hash.BeginData();
    // The pieces cycle and include a zero-length piece and sizes just below, at and above the
    // 64-byte block; for "abc" the pieces are 1 byte and then min(63, 2) = 2 bytes.
    const size_t anPieces[] = {1, 63, 0, 65, 7, 128, 55};
    for (size_t nPos = 0, k = 0; nPos < v.strMessage.size(); k++) {
      const size_t n = std::min(anPieces[k % std::size(anPieces)], v.strMessage.size() - nPos);
      hash.ProcessData(v.strMessage.data() + nPos, n);
      nPos += n;
    }
    hash.EndData();
    EXPECT_EQ(Hex(hash.m_aulState), v.pszDigest);
  }
}

void ExpectScalarDigests(const std::vector<stcMessage>& p_aMessages) {
  for (const stcMessage& m : p_aMessages) {
    SCOPED_TRACE(testing::Message() << "length " << m.nLength << " first piece " << m.anPieces[0]);
    // Each message must be reported finished exactly once.
    ASSERT_EQ(m.iReturnedFinished, 1);
    EXPECT_EQ(Hex(m.aulDigest), Digest(m.pbData, m.nLength));
  }
}

class Sha256Kernels : public ::testing::TestWithParam<Sha256Kernel> {
 protected:
  void SetUp() override {
    // FindSha256Kernel returns null for a kernel this processor cannot run.
    m_pKernel = FindSha256Kernel(GetParam());
    if (m_pKernel == nullptr) GTEST_SKIP() << "this processor cannot run the kernel";
  }
  const stcSha256Kernel* m_pKernel = nullptr;
};

TEST_P(Sha256Kernels, OneMessageGivesTheKnownDigests) {
  for (const stcVector& v : KnownVectors()) {
    SCOPED_TRACE(testing::Message() << "length " << v.strMessage.size());
    EXPECT_EQ(Digest(v.strMessage, Sha256Blocks(GetParam())), v.pszDigest);
  }
  CSHA256Manager manager(*m_pKernel);
  std::vector<stcMessage> aMessages;
  for (const stcVector& v : KnownVectors())
    aMessages.push_back({reinterpret_cast<const unsigned char*>(v.strMessage.data()), v.strMessage.size(), {100000}});
  HashAll(manager, aMessages, m_pKernel->uLanes + 1);
  for (size_t i = 0; i < aMessages.size(); i++) EXPECT_EQ(Hex(aMessages[i].aulDigest), KnownVectors()[i].pszDigest);
}

// Every length from 0 to 600, each from its own unaligned start, shuffled so that
// lanes of different lengths finish and refill at different times.
TEST_P(Sha256Kernels, WholeMessagesOfEveryLengthGiveTheScalarDigest) {
  const std::vector<unsigned char> data = RandomBytes(700, 21);
  std::vector<stcMessage> aMessages;
  // The start moves by n % 61, so messages begin at many alignments; 700 bytes cover the largest
  // start, 60, plus the largest length, 600.
  for (size_t n = 0; n <= 600; n++) aMessages.push_back({data.data() + n % 61, n, {n}});
  std::shuffle(aMessages.begin(), aMessages.end(), std::mt19937(22));
  CSHA256Manager manager(*m_pKernel);
  HashAll(manager, aMessages, m_pKernel->uLanes + 3);
  ExpectScalarDigests(aMessages);
  // Once every message is done, the manager must have nothing left to flush.
  EXPECT_EQ(manager.Flush(), nullptr);
}

// Large messages in uneven pieces beside a stream of small ones, and small ones in
// pieces that split blocks.
TEST_P(Sha256Kernels, LargeMessagesInUnevenPiecesBesideSmallOnes) {
  // Large enough for the longest message, 3 MiB + 56, at its offset of up to 14.
  const std::vector<unsigned char> data = RandomBytes((3u << 20) + 100, 23);
  std::mt19937 rng(24);
  std::vector<stcMessage> aMessages;
  const size_t anLarge[] = {(3u << 20) + 56, (1u << 20) + 1, (2u << 20) - 7};
  const std::vector<std::vector<size_t>> aaPieces = {{65536 + 3, 1, 0, 200000, 63}, {777777}, {4096, 0, 65, 131072}};
  for (size_t i = 0; i < 3; i++) {
    aMessages.push_back({data.data() + i * 7, anLarge[i], aaPieces[i], i % 2 == 1});
    for (int k = 0; k < 40; k++) {
      const size_t n = rng() % 2000;
      aMessages.push_back({data.data() + rng() % 4096, n, {n}});
    }
  }
  // The lengths 0, 55, 56, 64, 120 and 1000 sit around the padding bounds: 55 bytes still fit
  // their padding in one block, while 56 need a second one.
  const std::vector<std::vector<size_t>> aaSmallPieces = {{10, 60, 1, 64, 100, 65}, {55, 1}, {63, 2}, {0, 56}};
  for (const auto& anPieces : aaSmallPieces)
    for (size_t n : {size_t{0}, size_t{55}, size_t{56}, size_t{64}, size_t{120}, size_t{1000}})
      aMessages.push_back({data.data() + 5, n, anPieces, n % 3 == 0});
  CSHA256Manager manager(*m_pKernel);
  HashAll(manager, aMessages, m_pKernel->uLanes + 2);
  ExpectScalarDigests(aMessages);
}

std::string KernelName(const testing::TestParamInfo<Sha256Kernel>& p_Info) {
  // The array is indexed by the enumerator's integer value, so its order must match the enum's
  // order.
  const char* apsz[] = {"Scalar", "ShaNi", "Avx2", "Avx512"};
  return apsz[static_cast<int>(p_Info.param)];
}

INSTANTIATE_TEST_SUITE_P(Kernels, Sha256Kernels,
                         ::testing::Values(Sha256Kernel::Scalar, Sha256Kernel::ShaNi, Sha256Kernel::Avx2,
                                           Sha256Kernel::Avx512),
                         KernelName);

// libcrypto as an independent oracle for the default kernels: random contents of
// every length from 0 to 1000 and a few large ones.
TEST(Sha256, DefaultKernelsAgreeWithOpenSsl) {
#ifndef QUILLET_TEST_OPENSSL
  GTEST_SKIP() << "built without libcrypto (libssl-dev): no OpenSSL oracle";
#else
  // The data covers both the longest large message (9 MiB − 64 at offset 3) and the small ones,
  // whose start n*3 plus length n reaches 4000.
  const std::vector<unsigned char> data = RandomBytes((9u << 20) + 3, 25);
  std::vector<stcMessage> aMessages;
  for (size_t n = 0; n <= 1000; n++) aMessages.push_back({data.data() + n * 3, n, {n}});
  for (size_t n : {size_t{1} << 20, (size_t{4} << 20) + 17, (size_t{9} << 20) - 64})
    aMessages.push_back({data.data() + 3, n, {size_t{256} << 10}});
  CSHA256Manager manager;
  HashAll(manager, aMessages, manager.Kernel().uLanes + 2);
  for (const stcMessage& m : aMessages) {
    SCOPED_TRACE(testing::Message() << "length " << m.nLength);
    unsigned char ab[32];
    // OpenSSL's one-shot SHA256 gives the digest as bytes, and these are printed as hex for
    // comparison.
    SHA256(m.pbData, m.nLength, ab);
    std::string expected;
    for (unsigned char b : ab) {
      char sz[3];
      std::snprintf(sz, sizeof sz, "%02x", b);
      expected += sz;
    }
    EXPECT_EQ(Hex(m.aulDigest), expected);
    // The default one-stream block function is checked against the same oracle.
    EXPECT_EQ(Digest(m.pbData, m.nLength, DefaultSha256Blocks()), expected);
  }
#endif
}

// QUILLET_SHA256_KERNEL chooses the default where the processor runs it; otherwise
// the preferred one it runs is. CTest runs this under each value.
TEST(HashKernelChoice, Sha256DefaultIsTheForcedKernelWhereTheProcessorRunsIt) {
  const Sha256Kernel aePreferredFirst[] = {Sha256Kernel::ShaNi, Sha256Kernel::Avx512, Sha256Kernel::Avx2,
                                           Sha256Kernel::Scalar};
  const char* apszNames[] = {"shani", "avx512", "avx2", "scalar"};
  const stcSha256Kernel* pExpected = nullptr;
  const char* pszForced = std::getenv("QUILLET_SHA256_KERNEL");
  // A forced name counts only when the processor runs that kernel; for example, forcing "avx2" on
  // a processor without it leaves pExpected null, and the next loop then picks the first kernel
  // that runs, in preference order.
  for (int i = 0; i < 4 && pExpected == nullptr; i++)
    if (pszForced != nullptr && std::strcmp(pszForced, apszNames[i]) == 0)
      pExpected = FindSha256Kernel(aePreferredFirst[i]);
  for (int i = 0; i < 4 && pExpected == nullptr; i++) pExpected = FindSha256Kernel(aePreferredFirst[i]);
  ASSERT_NE(pExpected, nullptr);
  EXPECT_EQ(&DefaultSha256Kernel(), pExpected);
  EXPECT_EQ(CSHA256Manager().Kernel().eKernel, pExpected->eKernel);
  const bool bShaNi = FindSha256Kernel(Sha256Kernel::ShaNi) != nullptr;
  // With nothing forced, the one-stream default is ShaNi wherever it runs; when a kernel is
  // forced, the one-stream default is ShaNi only if the chosen kernel is ShaNi, and Scalar
  // otherwise.
  const bool bOneStreamShaNi = pszForced == nullptr ? bShaNi : pExpected->eKernel == Sha256Kernel::ShaNi;
  EXPECT_EQ(DefaultSha256Blocks(), Sha256Blocks(bOneStreamShaNi ? Sha256Kernel::ShaNi : Sha256Kernel::Scalar));
}

}  // namespace
