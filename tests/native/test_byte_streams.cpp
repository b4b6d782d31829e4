// The digest tap beside the byte streams: the reader lends its buffers to the tap's
// worker in place and fills one again only once the worker is past it, the writer
// hands it copies in buffers the tap reuses or, where the target can, lets it read the
// written bytes back; every digest must be that of the bytes as they were, whatever
// the chunk and read boundaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <vector>

#include "StoredBytes.h"
#include "checksumfile/ByteStreams.h"
#include "checksumfile/DigestTap.h"
#include "checksumfile/MemoryStreams.h"

using namespace Quillet;
using namespace QuilletTest;

namespace {

std::vector<uint8_t> Current(DigestTap& p_tap) {
  std::vector<uint8_t> digest(kDigestBytes);
  p_tap.Current(digest.data());
  return digest;
}

// A target that gives back what it was given, from the tap's worker while the writer
// goes on; a read from p_ullFailFrom on fails.
class ReadBackTarget : public ByteTarget {
 public:
  explicit ReadBackTarget(size_t p_nCapacity, uint64_t p_ullFailFrom = UINT64_MAX)
      : m_aBytes(p_nCapacity), m_ullFailFrom(p_ullFailFrom) {}
  HRESULT Write(const void* p_pData, size_t p_nBytes) override {
    // The vector never grows, so a read of earlier bytes may run beside the copy.
    std::memcpy(m_aBytes.data() + m_nFill.load(), p_pData, p_nBytes);
    m_nFill += p_nBytes;
    return S_OK;
  }
  bool CanReadWritten() const override { return true; }
  HRESULT ReadWritten(uint64_t p_ullOffset, void* p_pBuffer, size_t p_nBytes) override {
    if (p_ullOffset + p_nBytes > m_nFill.load()) return HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
    if (p_ullOffset + p_nBytes > m_ullFailFrom) return HRESULT_FROM_WIN32(ERROR_IO_DEVICE);
    std::memcpy(p_pBuffer, m_aBytes.data() + p_ullOffset, p_nBytes);
    ++m_nReads;
    return S_OK;
  }
  std::vector<uint8_t> Written() const { return {m_aBytes.begin(), m_aBytes.begin() + m_nFill.load()}; }
  std::atomic<size_t> m_nReads{0};

 private:
  std::vector<uint8_t> m_aBytes;
  std::atomic<size_t> m_nFill{0};
  uint64_t m_ullFailFrom;
};

std::vector<uint8_t> RandomBytes(size_t p_n) {
  std::mt19937 random(7);
  std::vector<uint8_t> bytes(p_n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

}  // namespace

TEST(ByteStreams, TheReadersTapGivesTheDigestUpToAnyPointShortlyBehindWhatWasTaken) {
  const std::vector<uint8_t> bytes = RandomBytes(3 * kStreamChunk + 1000);
  const size_t c = kStreamChunk;
  // Points at and around chunk ends, each asked for from a little after it.
  const size_t points[] = {0, 1, 100, c - 64, c - 1, c, c + 1, 2 * c - 10, 2 * c + 63, 3 * c, bytes.size() - 64};
  for (bool inMemory : {true, false}) {
    for (size_t step : {size_t(0), size_t(4093)}) {
      if (inMemory && step != 0) continue;
      for (size_t point : points) {
        for (size_t ahead : {size_t(0), size_t(1), InputBuffer::kTapLag}) {
          SCOPED_TRACE(testing::Message() << "memory " << inMemory << " step " << step << " point " << point << " ahead " << ahead);
          MemorySource memory(bytes.data(), bytes.size());
          DribbleSource stepped(bytes, step);
          ByteSource& source = inMemory ? static_cast<ByteSource&>(memory) : stepped;
          DigestTap tap;
          InputBuffer in(source, bytes.size(), true);
          in.SetTap(tap);
          ASSERT_TRUE(in.Pass(std::min(point + ahead, bytes.size())));
          std::vector<uint8_t> digest(kDigestBytes);
          ASSERT_TRUE(in.DigestBefore(point, digest.data()));
          EXPECT_EQ(digest, Sha256(bytes.data(), point));
          // The tap goes on from there to the end, and the CRC covers every byte.
          ASSERT_TRUE(in.Skip());
          ASSERT_TRUE(in.DigestBefore(bytes.size(), digest.data()));
          EXPECT_EQ(digest, Sha256(bytes.data(), bytes.size()));
          CCRC32C crc;
          crc.Update(bytes.data(), bytes.size());
          EXPECT_EQ(in.GetCrc().Get(), crc.Get());
        }
      }
    }
  }
}

TEST(ByteStreams, TheReaderRefusesADigestTooFarBehindOrAhead) {
  const std::vector<uint8_t> bytes = RandomBytes(2 * kStreamChunk + 10);
  DribbleSource source(bytes, 0);
  DigestTap tap;
  InputBuffer in(source, bytes.size());
  in.SetTap(tap);
  ASSERT_TRUE(in.Pass(kStreamChunk + 100));
  uint8_t digest[kDigestBytes];
  EXPECT_FALSE(in.DigestBefore(kStreamChunk - InputBuffer::kTapLag - 1, digest));
  EXPECT_FALSE(in.DigestBefore(kStreamChunk + 101, digest));
  EXPECT_TRUE(in.DigestBefore(kStreamChunk + 100, digest));
}

TEST(ByteStreams, TheWritersTapHashesEveryByteAsItWasWrittenWhateverThePieces) {
  const std::vector<uint8_t> bytes = RandomBytes(5 * kStreamChunk + 333);
  // Copies hashed on the worker, the file's bytes read back by the worker, and both
  // hashed at once without a worker (where the target's read back goes unused).
  struct Case {
    const char* strName;
    DigestTap::Mode eMode;
    bool bReadBack;
  } cases[] = {{"copies", DigestTap::Worker, false}, {"read back", DigestTap::Worker, true}, {"inline", DigestTap::Inline, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strName);
    DigestTap tap(c.eMode);
    MemoryTarget copied;
    ReadBackTarget readBack(bytes.size());
    ByteTarget& target = c.bReadBack ? static_cast<ByteTarget&>(readBack) : copied;
    {
      OutputBuffer out(target, true);
      out.SetTap(tap);
      // Puts of odd sizes, a flush in the middle (as before a signature), and the rest.
      size_t at = 0;
      for (size_t n = 1; at + n <= 2 * kStreamChunk; n = n * 3 + 1) {
        out.Put(bytes.data() + at, n);
        at += n;
      }
      ASSERT_EQ(out.Flush(), S_OK);
      EXPECT_EQ(Current(tap), Sha256(bytes.data(), at));
      out.Put(bytes.data() + at, bytes.size() - at);
      ASSERT_EQ(out.Flush(), S_OK);
      CCRC32C crc;
      crc.Update(bytes.data(), bytes.size());
      EXPECT_EQ(out.GetCrc(), crc.Get());
    }
    EXPECT_EQ(c.bReadBack ? readBack.Written() : copied.m_aBytes, bytes);
    EXPECT_EQ(Current(tap), Sha256(bytes.data(), bytes.size()));
    EXPECT_EQ(tap.GetError(), S_OK);
    EXPECT_EQ(readBack.m_nReads > 0, c.eMode == DigestTap::Worker && c.bReadBack);
  }
}

TEST(ByteStreams, AReadBackThatFailsIsTheDigestsAndTheWritersFailure) {
  const std::vector<uint8_t> bytes = RandomBytes(3 * kStreamChunk);
  DigestTap tap;
  ReadBackTarget target(bytes.size(), kStreamChunk + 5);
  OutputBuffer out(target, true);
  out.SetTap(tap);
  out.Put(bytes.data(), bytes.size());
  ASSERT_EQ(out.Flush(), S_OK);
  std::vector<uint8_t> digest = Current(tap);  // returns although bytes are missing
  EXPECT_EQ(tap.GetError(), HRESULT_FROM_WIN32(ERROR_IO_DEVICE));
  // The seal's CRC, kept by the tap, is missing bytes too: the writer fails.
  out.PutUInt32(out.GetCrc());
  EXPECT_EQ(out.Flush(), HRESULT_FROM_WIN32(ERROR_IO_DEVICE));
}
