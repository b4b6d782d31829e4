#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "hash/HashKernels.h"
#include "hash/MD5.h"
#include "hash/MD5Manager.h"
#include "LaneJobs.h"

using namespace Quillet;

namespace {

struct stcDigest {
  uint32_t aul[4];
  bool operator==(const stcDigest&) const = default;
};

void PrintTo(const stcDigest& p_Digest, std::ostream* p_pOut) {
  char sz[40];
  std::snprintf(sz, sizeof sz, "%08x %08x %08x %08x", p_Digest.aul[0], p_Digest.aul[1], p_Digest.aul[2],
                p_Digest.aul[3]);
  *p_pOut << sz;
}

stcDigest ScalarDigest(const unsigned char* p_pbData, size_t p_nLength) {
  CHashMD5 hash;
  hash.BeginData();
  hash.ProcessData(p_pbData, static_cast<uint32_t>(p_nLength));
  hash.EndData();
  stcDigest digest;
  std::memcpy(digest.aul, hash.m_aulState, sizeof digest.aul);
  return digest;
}

void ExpectScalarDigests(const std::vector<stcMessage>& p_aMessages) {
  for (const stcMessage& m : p_aMessages) {
    SCOPED_TRACE(testing::Message() << "length " << m.nLength << " first piece " << m.anPieces[0]);
    ASSERT_EQ(m.iReturnedFinished, 1);
    const stcDigest digest = {{m.aulDigest[0], m.aulDigest[1], m.aulDigest[2], m.aulDigest[3]}};
    EXPECT_EQ(digest, ScalarDigest(m.pbData, m.nLength));
  }
}

class Md5Manager : public ::testing::TestWithParam<Md5Kernel> {
 protected:
  void SetUp() override {
    m_pKernel = FindMd5Kernel(GetParam());
    if (m_pKernel == nullptr) GTEST_SKIP() << "this processor cannot run the kernel";
  }
  const stcMd5Kernel* m_pKernel = nullptr;
};

// Every length from 0 to 600 (each residue mod 64 several times, the no-pad lengths
// 56 + 64j among them), each from its own unaligned start, in a shuffled order so that
// lanes of different lengths finish and refill at different times; the jobs are
// recycled as they come back.
TEST_P(Md5Manager, WholeMessagesOfEveryLengthGiveTheScalarDigest) {
  const std::vector<unsigned char> data = RandomBytes(700, 11);
  std::vector<stcMessage> aMessages;
  for (size_t n = 0; n <= 600; n++) aMessages.push_back({data.data() + n % 61, n, {n}});
  std::shuffle(aMessages.begin(), aMessages.end(), std::mt19937(12));
  CMD5Manager manager(*m_pKernel);
  HashAll(manager, aMessages, m_pKernel->uLanes + 3);
  ExpectScalarDigests(aMessages);
  EXPECT_EQ(manager.Flush(), nullptr);
}

// Large messages fed in uneven pieces (empty ones, single bytes and pieces that split
// blocks included) beside a stream of small whole ones: the large jobs come back for
// their next piece many times while small jobs pass through the other lanes.
TEST_P(Md5Manager, LargeMessagesInUnevenPiecesBesideSmallOnes) {
  const std::vector<unsigned char> data = RandomBytes((6u << 20) + 100, 13);
  std::mt19937 rng(14);
  std::vector<stcMessage> aMessages;
  const size_t anLarge[] = {(5u << 20) + 56, (3u << 20) + 1, (2u << 20) - 7, 1u << 20};
  const std::vector<std::vector<size_t>> aaPieces = {
      {65536 + 3, 1, 0, 200000, 63}, {1 << 20, 100, 64, 300000}, {777777}, {4096, 0, 65, 131072}};
  for (size_t i = 0; i < 4; i++) {
    aMessages.push_back({data.data() + i * 7, anLarge[i], aaPieces[i], i % 2 == 1});
    for (int k = 0; k < 40; k++) {
      const size_t n = rng() % 2000;
      aMessages.push_back({data.data() + rng() % 4096, n, {n}});
    }
  }
  // Small messages in several pieces exercise the block kept between pieces.
  const std::vector<std::vector<size_t>> aaSmallPieces = {{10, 60, 1, 64, 100, 65}, {55, 1}, {63, 2}, {0, 56}};
  for (const auto& anPieces : aaSmallPieces)
    for (size_t n : {size_t{0}, size_t{56}, size_t{120}, size_t{300}, size_t{1000}})
      aMessages.push_back({data.data() + 5, n, anPieces, n % 3 == 0});
  CMD5Manager manager(*m_pKernel);
  HashAll(manager, aMessages, m_pKernel->uLanes + 2);
  ExpectScalarDigests(aMessages);
}

// Fewer messages than lanes: nothing runs until the flush, which hands back each one.
TEST_P(Md5Manager, FlushFinishesAPartlyFilledManager) {
  const std::string str = std::string(56, 'a');
  CMD5Manager manager(*m_pKernel);
  EXPECT_EQ(manager.Flush(), nullptr);
  CMD5Manager::stcJob job;
  job.Begin();
  CMD5Manager::stcJob* pBack = manager.Submit(&job, str.data(), str.size(), true);
  if (m_pKernel->uLanes > 1) {
    EXPECT_EQ(pBack, nullptr);
    pBack = manager.Flush();
  }
  ASSERT_EQ(pBack, &job);
  EXPECT_TRUE(job.bFinished);
  // The engine's own end step: no pad byte at all for 56 bytes.
  const stcDigest expected = {{0x52299795, 0x49314d8c, 0x0a8bedaa, 0xbb5988ca}};
  EXPECT_EQ((stcDigest{{job.aulDigest[0], job.aulDigest[1], job.aulDigest[2], job.aulDigest[3]}}), expected);
  EXPECT_EQ(manager.Flush(), nullptr);
}

std::string KernelName(const testing::TestParamInfo<Md5Kernel>& p_Info) {
  const char* apsz[] = {"Scalar", "Sse2", "Avx2", "Avx512"};
  return apsz[static_cast<int>(p_Info.param)];
}

INSTANTIATE_TEST_SUITE_P(Kernels, Md5Manager,
                         ::testing::Values(Md5Kernel::Scalar, Md5Kernel::Sse2, Md5Kernel::Avx2, Md5Kernel::Avx512),
                         KernelName);

// QUILLET_MD5_KERNEL / QUILLET_CRC_KERNEL choose the default where the processor runs
// the kernel named; otherwise the widest one it runs is the default. CTest runs this
// under each value.
TEST(HashKernelChoice, DefaultIsTheForcedKernelWhereTheProcessorRunsIt) {
  const Md5Kernel aeWidestFirst[] = {Md5Kernel::Avx512, Md5Kernel::Avx2, Md5Kernel::Sse2, Md5Kernel::Scalar};
  const char* apszNames[] = {"avx512", "avx2", "sse2", "scalar"};
  const stcMd5Kernel* pExpected = nullptr;
  const char* pszForced = std::getenv("QUILLET_MD5_KERNEL");
  for (int i = 0; i < 4 && pExpected == nullptr; i++)
    if (pszForced != nullptr && std::strcmp(pszForced, apszNames[i]) == 0) pExpected = FindMd5Kernel(aeWidestFirst[i]);
  for (int i = 0; i < 4 && pExpected == nullptr; i++) pExpected = FindMd5Kernel(aeWidestFirst[i]);
  ASSERT_NE(pExpected, nullptr);
  EXPECT_EQ(&DefaultMd5Kernel(), pExpected);
  EXPECT_EQ(CMD5Manager().Kernel().eKernel, pExpected->eKernel);

  const CrcKernel aeCrcFastestFirst[] = {CrcKernel::Vpclmul, CrcKernel::Pclmul, CrcKernel::Table};
  const char* apszCrcNames[] = {"vpclmul", "pclmul", "table"};
  const char* pszCrcForced = std::getenv("QUILLET_CRC_KERNEL");
  int iExpected = -1;
  for (int i = 0; i < 3 && iExpected < 0; i++)
    if (pszCrcForced != nullptr && std::strcmp(pszCrcForced, apszCrcNames[i]) == 0 &&
        CrcKernelAvailable(aeCrcFastestFirst[i]))
      iExpected = i;
  for (int i = 0; i < 3 && iExpected < 0; i++)
    if (CrcKernelAvailable(aeCrcFastestFirst[i])) iExpected = i;
  EXPECT_EQ(DefaultCrcKernel(), aeCrcFastestFirst[iExpected]);
}

}  // namespace
