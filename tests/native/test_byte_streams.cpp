// The digest tap beside the byte streams: the reader lends its buffers to the tap's
// worker in place and fills one again only once the worker is past it, the writer
// hands it copies in buffers the tap reuses; every digest must be that of the bytes as
// they were, whatever the chunk and read boundaries.
#include <gtest/gtest.h>

#include <algorithm>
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
  for (DigestTap::Mode mode : {DigestTap::Worker, DigestTap::Inline}) {
    DigestTap tap(mode);
    MemoryTarget target;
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
    EXPECT_EQ(target.m_aBytes, bytes);
    EXPECT_EQ(Current(tap), Sha256(bytes.data(), bytes.size()));
  }
}
