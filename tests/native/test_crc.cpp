/*
 * Checks the table-driven CRC engine CCRC, in 32-bit and 16-bit instances, against ReferenceCrc,
 * which applies the same rule one bit at a time, and checks CCRC32C against fixed values. Each
 * engine is used in one order: BuildTable, then for each computation BeginData with a start value,
 * any number of ProcessData calls and EndData, after which m_CRC holds the result, and finally
 * DestroyTable. The CrcEngine fixture owns that table for each test, and CrcKernels adds a kernel
 * choice on top of it, skipping the kernels the processor refuses.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "hash/CRC.h"
#include "hash/CRC32C.h"

using namespace Quillet;

namespace {

constexpr unsigned int kPolynomial = 0x04C11DB7;

// The defining rule, one bit at a time and without any table.
template <typename T>
T ReferenceCrc(T p_Polynomial, T p_Initial, const unsigned char* p_pbData, size_t p_nLength) {
  T crc = p_Initial;
  for (size_t i = 0; i < p_nLength; i++) {
    crc = static_cast<T>(crc ^ p_pbData[i]);
    // Each of the eight steps shifts one bit out of the low end and XORs in the polynomial when
    // that bit was 1.
    for (int k = 0; k < 8; k++) crc = (crc & 1) ? static_cast<T>((crc >> 1) ^ p_Polynomial) : static_cast<T>(crc >> 1);
  }
  return crc;
}

template <typename T>
T Crc(CCRC<T>& p_Engine, T p_Initial, const void* p_pData, size_t p_nLength) {
  // BeginData must come first so that m_CRC starts from p_Initial and not from the previous
  // computation's result.
  p_Engine.BeginData(p_Initial);
  p_Engine.ProcessData(p_pData, static_cast<uint32_t>(p_nLength));
  p_Engine.EndData();
  return p_Engine.m_CRC;
}

std::vector<unsigned char> RandomBytes(size_t p_nLength, unsigned p_uSeed) {
  std::mt19937 rng(p_uSeed);
  std::vector<unsigned char> v(p_nLength);
  for (auto& b : v) b = static_cast<unsigned char>(rng());
  return v;
}

class CrcEngine : public ::testing::Test {
 protected:
  void SetUp() override { m_Engine.BuildTable(); }
  void TearDown() override { m_Engine.DestroyTable(); }
  CCRC<unsigned int> m_Engine{kPolynomial, nullptr};
};

TEST_F(CrcEngine, CheckValuesOfTheCalculatorsArguments) {
  struct Case {
    const char* pszData;
    unsigned int ulExpected;
  } cases[] = {
      {"", 0x00000000},
      {"a", 0x03D26C4D},
      {"abc", 0x031A73AE},
      {"123456789", 0x0328B978},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pszData);
    EXPECT_EQ(Crc(m_Engine, 0u, c.pszData, std::strlen(c.pszData)), c.ulExpected);
  }
}

TEST_F(CrcEngine, TableIsBuiltLeastSignificantBitFirstWithThePolynomialAsGiven) {
  const unsigned int* t = m_Engine.m_pTable;
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t[0], 0x00000000u);
  EXPECT_EQ(t[1], 0x06233697u);
  EXPECT_EQ(t[2], 0x05C45641u);
  EXPECT_EQ(t[3], 0x03E760D6u);
  // Index 128 has only bit 7 set: seven shifts move it to bit 0 without a XOR, and the eighth
  // drops it and XORs in the polynomial, so the entry is the polynomial itself.
  EXPECT_EQ(t[128], kPolynomial);
  EXPECT_EQ(t[255], 0x0560FB57u);
  EXPECT_EQ(m_Engine.m_Polynomial, kPolynomial);
}

TEST_F(CrcEngine, ZeroBytesOfAnyLengthGiveZero) {
  std::vector<unsigned char> zeros(4099, 0);
  for (size_t n : {size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{4099}}) {
    SCOPED_TRACE(n);
    // With start 0 a zero byte keeps the register at 0 (0 XOR 0, then eight shifts of 0), so every
    // length must give 0, whichever path the engine takes for 15, 16, 17 or 4099 bytes.
    EXPECT_EQ(Crc(m_Engine, 0u, zeros.data(), n), 0u);
  }
}

// Every kernel the processor runs is checked against the defining rule; one it cannot
// run is refused and its tests are skipped.
class CrcKernels : public CrcEngine, public ::testing::WithParamInterface<CrcKernel> {
 protected:
  void SetUp() override {
    // The base SetUp runs first so the table exists before SelectKernel; a kernel that cannot run
    // ends the test as skipped, not failed.
    CrcEngine::SetUp();
    if (!m_Engine.SelectKernel(GetParam())) GTEST_SKIP() << "this processor cannot run the kernel";
  }
};

// The block and fold paths must give exactly the byte-at-a-time result for every
// length around the block and fold sizes, every start alignment and a nonzero start
// value.
TEST_P(CrcKernels, AgreeWithTheBitwiseRuleForEveryLengthAndOffset) {
  // 616 bytes cover the largest case: offset 15 plus length 600 reads up to byte 614.
  const std::vector<unsigned char> data = RandomBytes(616, 1);
  for (unsigned int initial : {0u, 0xFFFFFFFFu, 0x12345678u}) {
    for (size_t offset = 0; offset < 16; offset++) {
      for (size_t n = 0; n <= 600; n++) {
        const unsigned int expected = ReferenceCrc(kPolynomial, initial, data.data() + offset, n);
        // The first mismatch is reported and the test ends, because 3 start values × 16 offsets ×
        // 601 lengths make 28,848 cases and one fault could otherwise flood the log.
        if (Crc(m_Engine, initial, data.data() + offset, n) != expected) {
          ADD_FAILURE() << "initial " << initial << " offset " << offset << " length " << n;
          return;
        }
      }
    }
  }
}

TEST_P(CrcKernels, AgreeWithTheBitwiseRuleOnLargeBuffers) {
  // With offset 5, the last length, data.size() − 5, ends exactly at the buffer's end.
  const std::vector<unsigned char> data = RandomBytes((4u << 20) + 11, 2);
  for (size_t offset : {size_t{0}, size_t{5}}) {
    for (size_t n : {size_t{65536}, size_t{(1u << 20) + 3}, data.size() - offset}) {
      SCOPED_TRACE(testing::Message() << "offset " << offset << " length " << n);
      EXPECT_EQ(Crc(m_Engine, 0x9u, data.data() + offset, n), ReferenceCrc(kPolynomial, 0x9u, data.data() + offset, n));
    }
  }
}

std::string KernelName(const testing::TestParamInfo<CrcKernel>& p_Info) {
  const char* apsz[] = {"Table", "Pclmul", "Vpclmul"};
  return apsz[static_cast<int>(p_Info.param)];
}

INSTANTIATE_TEST_SUITE_P(Kernels, CrcKernels, ::testing::Values(CrcKernel::Table, CrcKernel::Pclmul, CrcKernel::Vpclmul),
                         KernelName);

TEST_F(CrcEngine, PiecesOfAnySizeGiveTheOneCallResult) {
  const std::vector<unsigned char> data = RandomBytes(1000, 3);
  const unsigned int whole = Crc(m_Engine, 0u, data.data(), data.size());
  // Each split is cycled until the data runs out, and the last piece is clipped: {999} gives
  // pieces of 999 and 1, and the zeros make empty ProcessData calls between pieces.
  const std::vector<std::vector<size_t>> splits = {
      {0, 1, 0, 15, 16, 17, 0, 31, 33},
      {55, 56, 63, 64, 65},
      {3, 5, 7, 11, 13, 17, 19, 23},
      {999},
  };
  for (const auto& split : splits) {
    m_Engine.BeginData(0);
    size_t pos = 0;
    for (size_t i = 0; pos < data.size(); i++) {
      size_t n = std::min(split[i % split.size()], data.size() - pos);
      m_Engine.ProcessData(data.data() + pos, static_cast<uint32_t>(n));
      pos += n;
    }
    m_Engine.EndData();
    SCOPED_TRACE(split.front());
    EXPECT_EQ(m_Engine.m_CRC, whole);
  }
}

TEST_F(CrcEngine, EachComputationStartsFromItsOwnInitialValue) {
  Crc(m_Engine, 0xDEADBEEFu, "some earlier file", 17);
  EXPECT_EQ(Crc(m_Engine, 0u, "123456789", 9), 0x0328B978u);
  EXPECT_EQ(Crc(m_Engine, 0u, "", 0), 0u);
}

// A table handed to the constructor is used as it is and stays the caller's.
TEST_F(CrcEngine, UsesAndKeepsATableGivenByTheCaller) {
  const std::vector<unsigned char> data = RandomBytes(100, 4);
  CCRC<unsigned int> borrowing(kPolynomial, m_Engine.m_pTable);
  EXPECT_EQ(Crc(borrowing, 0u, data.data(), data.size()), ReferenceCrc(kPolynomial, 0u, data.data(), data.size()));
  borrowing.DestroyTable();
  // DestroyTable leaves the borrowed pointer as it was, and the next check shows the fixture's
  // engine still computing with that table.
  EXPECT_EQ(borrowing.m_pTable, m_Engine.m_pTable);
  EXPECT_EQ(Crc(m_Engine, 0u, "123456789", 9), 0x0328B978u);
}

TEST_F(CrcEngine, RebuildingTheTableKeepsResults) {
  m_Engine.BuildTable();
  EXPECT_EQ(Crc(m_Engine, 0u, "123456789", 9), 0x0328B978u);
}

// The 16-bit instance follows the same table rule; with 0xA001 (0x8005 reversed) and
// start 0 it is the well-known CRC-16/ARC.
TEST(Crc16Engine, TableAndResultsFollowTheSameRule) {
  CCRC<unsigned short> engine(0xA001, nullptr);
  engine.BuildTable();
  EXPECT_EQ(engine.m_pTable[1], 0xC0C1);
  EXPECT_EQ(engine.m_pTable[128], 0xA001);
  EXPECT_EQ(engine.m_pTable[255], 0x4040);
  // The explicit <unsigned short> is needed, because the int start value would otherwise deduce T
  // as int while the engine deduces unsigned short.
  EXPECT_EQ(Crc<unsigned short>(engine, 0, "123456789", 9), 0xBB3D);

  const std::vector<unsigned char> data = RandomBytes(300, 5);
  for (size_t offset : {size_t{0}, size_t{1}, size_t{7}}) {
    // The step 1 + n/16 covers every length up to 16 and then wider gaps (16, 18, 20, … 32, 35,
    // …), keeping offset + n within the 300 bytes.
    for (size_t n = 0; offset + n <= data.size(); n += 1 + n / 16) {
      SCOPED_TRACE(n);
      ASSERT_EQ(Crc<unsigned short>(engine, 0x1D0F, data.data() + offset, n),
                ReferenceCrc<unsigned short>(0xA001, 0x1D0F, data.data() + offset, n));
    }
  }
  engine.DestroyTable();
  EXPECT_EQ(engine.m_pTable, nullptr);
}

}  // namespace

// The CRC-32C that seals checksum files: the published check value, and long data that
// takes the folded path in uneven pieces.
TEST(Crc32cEngine, GivesThePublishedValuesInPiecesOrWhole) {
  CCRC32C check;
  check.Update("123456789", 9);
  EXPECT_EQ(check.Get(), 0xE3069283u);
  std::vector<uint8_t> zeros(32, 0);
  CCRC32C zero;
  zero.Update(zeros.data(), zeros.size());
  EXPECT_EQ(zero.Get(), 0x8A9136AAu);

  std::vector<uint8_t> data(100000);
  std::mt19937 random(7);
  for (auto& b : data) b = static_cast<uint8_t>(random());
  CCRC32C whole;
  whole.Update(data.data(), data.size());
  CCRC32C pieces;
  // Piece sizes follow n → n·3 mod 4099 + 1, giving 1, 4, 13, 40, 121, 364, 1093, 3280, 1643, …,
  // so they seldom line up with a block; std::min clips the last piece.
  for (size_t at = 0, n = 1; at < data.size(); at += n, n = n * 3 % 4099 + 1)
    pieces.Update(data.data() + at, std::min(n, data.size() - at));
  EXPECT_EQ(pieces.Get(), whole.Get());
}
