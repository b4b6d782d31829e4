// The checksum calculator: content of each kind, the size check against the record,
// links and special files, failures leaving the words alone, stop between chunks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <cstring>
#include <memory>
#include <string>

#include "ScanTestTree.h"
#include "hash/CRC.h"
#include "hash/MD5.h"
#include "hash/SHA256.h"
#include "platform/Directories.h"
#include "platform/posix/SysCalls.h"

using namespace Quillet;
using namespace QuilletTest;

namespace {

// Sentinel written into every word before a calculation, so a test can tell whether the calculator
// stored anything.
constexpr uint32_t kUntouched = 0xDEADBEEF;

struct Words {
  // The whole array is filled, including words past those the kind computes, so Untouched also
  // catches stray writes beyond the checksum.
  Words() { std::fill(std::begin(a), std::end(a), kUntouched); }
  uint32_t a[kMaxChecksumWords];
  bool Untouched() const {
    return std::all_of(std::begin(a), std::end(a), [](uint32_t p_ul) { return p_ul == kUntouched; });
  }
  // The words the kind computes: four for the CRC (three of them zero) and MD5.
  std::vector<uint32_t> Of(char16_t p_cKind) const { return {a, a + (p_cKind == u's' ? 8 : 4)}; }
};

// Reference checksum, computed with the hash classes directly rather than through
// ChecksumCalculator. A CRC gives one word followed by three zeros, SHA-256 gives its eight state
// words, and any other kind falls through to MD5's four words.
std::vector<uint32_t> Expected(char16_t p_cKind, const std::string& p_strContent) {
  if (p_cKind == u'c') {
    CCRC<unsigned int> crc(0x04C11DB7u, nullptr);
    crc.BuildTable();
    crc.BeginData(0);
    crc.ProcessData(p_strContent.data(), static_cast<uint32_t>(p_strContent.size()));
    crc.EndData();
    // The value is read before DestroyTable releases the table.
    uint32_t value = crc.m_CRC;
    crc.DestroyTable();
    return {value, 0, 0, 0};
  }
  if (p_cKind == u's') {
    CHashSHA256 sha(CHashSHA256::TransformBlocks);
    sha.BeginData();
    sha.ProcessData(p_strContent.data(), p_strContent.size());
    sha.EndData();
    return {sha.m_aulState, sha.m_aulState + 8};
  }
  CHashMD5 md5;
  md5.BeginData();
  md5.ProcessData(p_strContent.data(), static_cast<uint32_t>(p_strContent.size()));
  md5.EndData();
  return {md5.m_aulState[0], md5.m_aulState[1], md5.m_aulState[2], md5.m_aulState[3]};
}

class Calculator : public TempTree {
 protected:
  // The record the scan would have for the entry, from the file system.
  std::unique_ptr<_WIN32_FIND_DATA_EXW> Record(const std::string& p_strName) {
    // make_unique value-initialises the record, so when no entry matches, the caller gets an
    // all-zero record and the test is marked failed.
    auto record = std::make_unique<_WIN32_FIND_DATA_EXW>();
    HRESULT end;
    DirectoryReader reader;
    EXPECT_EQ(reader.Open(U16(m_strRoot).c_str()), S_OK);
    DirectoryEntry entry;
    while ((end = reader.Next(&entry)) == S_OK) {
      // Names are compared as UTF-16 over the exact length, because the entry's name is not read
      // as a terminated string.
      if (std::u16string(entry.pName, entry.nNameLength) == U16(p_strName)) {
        std::memcpy(record.get(), &entry.data, sizeof(entry.data));
        return record;
      }
    }
    ADD_FAILURE() << "no entry " << p_strName;
    return record;
  }
  bool Calculate(const ChecksumCalculator& p_calculator, const std::string& p_strName,
                 const _WIN32_FIND_DATA_EXW* p_pRecord, Words* p_pWords, Host* p_pHost = nullptr) {
    // The path handed to the calculator is the full path under the temporary root. The words are
    // written in place through p_pWords->a.
    return p_calculator.CalculateChecksum(U16(PathOf(p_strName)).c_str(), p_pRecord, p_pWords->a, p_pHost);
  }
};

TEST_F(Calculator, ChecksumsOfEachKind) {
  // 4 MiB of content. The read counts in the cases below show a file of exactly this size needing
  // a second read that returns nothing, and one extra byte also taking two reads, the second one
  // short.
  const std::string chunk(0x400000, 'c');
  struct Case {
    const char* name;
    std::string content;
    uint64_t reads;  // reads of the file: until one comes back short at the listed size
  } cases[] = {
      {"empty", "", 1},
      {"abc", "abc", 1},
      {"one chunk", chunk, 2},
      {"chunk and a byte", chunk + "x", 2},
  };
  for (char16_t kind : {u'c', u'm', u's'}) {
    ChecksumCalculator calculator(kind);  // one calculator over many files
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(1, static_cast<char>(kind)) + " " + c.name);
      WriteFile(c.name, c.content);
      auto record = Record(c.name);
      Words words;
      // With no nth call to fail and no error, this only counts Read calls. It is set up after
      // Record, so only the calculator's reads are counted.
      SysCallFailure reads(SysCall::Read, UINT64_MAX, 0);
      ASSERT_TRUE(Calculate(calculator, c.name, record.get(), &words));
      // Only the words the kind computes are compared; the rest stay untouched.
      EXPECT_EQ(words.Of(kind), Expected(kind, c.content));
      EXPECT_EQ(reads.GetCalls(), c.reads);
    }
  }
}

// A link is expected to hash its target text, here "some/target", and a FIFO to hash as empty
// content. No OpenAt happens for either.
TEST_F(Calculator, LinksHashTheirTargetTextAndSpecialFilesAreNeverOpened) {
  MakeLink("some/target", "link");
  MakeFifo("fifo");
  for (char16_t kind : {u'c', u'm', u's'}) {
    SCOPED_TRACE(static_cast<char>(kind));
    ChecksumCalculator calculator(kind);
    auto linkRecord = Record("link");
    auto fifoRecord = Record("fifo");
    // Set up after both records are taken, so the directory open done by Record is not counted.
    SysCallFailure opens(SysCall::OpenAt, UINT64_MAX, 0);
    Words link;
    ASSERT_TRUE(Calculate(calculator, "link", linkRecord.get(), &link));
    EXPECT_EQ(link.Of(kind), Expected(kind, "some/target"));
    Words fifo;
    ASSERT_TRUE(Calculate(calculator, "fifo", fifoRecord.get(), &fifo));
    EXPECT_EQ(fifo.Of(kind), Expected(kind, ""));
    EXPECT_EQ(opens.GetCalls(), 0u);
  }
}

TEST_F(Calculator, FailuresLeaveTheWordsUnchanged) {
  WriteFile("file", "0123456789");
  MakeLink("target", "link");
  WriteFile("big", std::string(0x500000, 'b'));
  struct Case {
    const char* title;
    const char* name;
    int64_t sizeChange;  // applied to the record's size
    SysCall call;
    int error;
    uint32_t status;  // what a second read on the walking thread tells of the failure
  } cases[] = {
      {"file grew since listing", "file", -1, SysCall::Read, 0, 0x800700EA},
      {"file shrank since listing", "file", +1, SysCall::Read, 0, 0x80070026},
      {"size beyond 4 GiB", "file", 0x100000000LL, SysCall::Read, 0, 0x80070026},
      {"link target changed", "link", +1, SysCall::Read, 0, 0x80070026},
      {"link target grew", "link", -1, SysCall::Read, 0, 0x800700EA},
      {"cannot be opened", "file", 0, SysCall::OpenAt, EACCES, 0x80070005},
      {"read fails part way", "big", 0, SysCall::Read, EIO, 0x8007045D},
      {"link cannot be read", "link", 0, SysCall::ReadLinkAt, EIO, 0x8007045D},
      {"missing", "gone", 0, SysCall::Read, 0, 0x80070002},
  };
  // Each case also with workers and small buffers: "big" is then read on a helper thread.
  for (auto [kind, workers] : {std::pair{u'c', 1u}, {u'm', 1u}, {u's', 1u}, {u'c', 2u}, {u'm', 2u}, {u's', 2u}}) {
    // One worker uses a 4 MiB buffer. Two workers use 64 KiB buffers, so the 5 MiB "big" file
    // spans about 80 chunks.
    ChecksumCalculator calculator(kind, workers, workers == 1 ? 0x400000 : 0x10000);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(1, static_cast<char>(kind)) + std::to_string(workers) + " " + c.title);
      // Only "gone" starts with 'g'. It borrows the record of "file" while its own path does not
      // exist.
      auto record = Record(c.name[0] == 'g' ? "file" : c.name);
      // The record's size is changed before splitting it into its two halves. For example, 10 +
      // 0x100000000 gives a high word of 1 and a low word of 10.
      uint64_t size = FindDataSize(record.get()) + c.sizeChange;
      record->nFileSizeHigh = static_cast<uint32_t>(size >> 32);
      record->nFileSizeLow = static_cast<uint32_t>(size);
      Words words;
      // An injected read error hits the second read, so the first chunk succeeds and the failure
      // lands part way. Other calls fail on their first use. Without an error, nothing is
      // injected, and the failure comes from the size mismatch or the missing path.
      const uint64_t nth = c.error != 0 ? (c.call == SysCall::Read ? 2 : 1) : UINT64_MAX;
      {
        SysCallFailure failure(c.call, nth, c.error);
        EXPECT_FALSE(Calculate(calculator, c.name, record.get(), &words));
        EXPECT_TRUE(words.Untouched());
      }
      // A fresh injector restarts the call count, so CalculateAgain meets the same failure at the
      // same call.
      SysCallFailure again(c.call, nth, c.error);
      HRESULT status = S_OK;
      EXPECT_FALSE(calculator.CalculateAgain(nullptr, U16(PathOf(c.name)).c_str(), record.get(), words.a, nullptr, &status));
      EXPECT_EQ(static_cast<uint32_t>(status), c.status);
      EXPECT_TRUE(words.Untouched());
    }
    // The calculator is still good for the next file.
    Words words;
    // Checks that a failed file leaves no state behind that would spoil the next calculation.
    EXPECT_TRUE(Calculate(calculator, "file", Record("file").get(), &words));
    EXPECT_EQ(words.Of(kind), Expected(kind, "0123456789"));
  }
}

TEST_F(Calculator, ALongFileReadOnAHelperThreadGivesTheSameChecksum) {
  constexpr uint32_t kBuffer = 0x10000;
  // The sizes are exactly two buffers, two buffers plus one byte, an uneven tail, and a long run
  // of 40 buffers.
  for (size_t size : {size_t{2} * kBuffer, size_t{2} * kBuffer + 1, size_t{5} * kBuffer + 17, size_t{40} * kBuffer}) {
    std::string content(size, '\0');
    // A non-repeating byte pattern, so a chunk hashed twice or out of order changes the checksum.
    // For example, k=1000 gives 131000+1, which becomes the byte 185.
    for (size_t k = 0; k < size; ++k) content[k] = static_cast<char>(k * 131 + k / 977);
    WriteFile("long", content);
    for (char16_t kind : {u'c', u'm', u's'}) {
      SCOPED_TRACE(std::string(1, static_cast<char>(kind)) + " " + std::to_string(size));
      ChecksumCalculator calculator(kind, 2, kBuffer);
      Words words;
      ASSERT_TRUE(Calculate(calculator, "long", Record("long").get(), &words));
      EXPECT_EQ(words.Of(kind), Expected(kind, content));
    }
  }
}

// Kinds 'd' and 'n' allocate no buffer or CRC state. They report success even for a missing path
// with an empty record, write no words and open nothing.
TEST_F(Calculator, KindsWithoutContentReadNothing) {
  for (char16_t kind : {u'd', u'n'}) {
    SCOPED_TRACE(static_cast<char>(kind));
    ChecksumCalculator calculator(kind);
    EXPECT_EQ(calculator.m_pBuffer, nullptr);
    EXPECT_EQ(calculator.m_pCRC, nullptr);
    auto record = std::make_unique<_WIN32_FIND_DATA_EXW>();
    Words words;
    SysCallFailure opens(SysCall::OpenAt, UINT64_MAX, 0);
    EXPECT_TRUE(Calculate(calculator, "missing", record.get(), &words));
    EXPECT_TRUE(words.Untouched());
    EXPECT_EQ(opens.GetCalls(), 0u);
  }
}

TEST_F(Calculator, StopEndsTheFileBetweenChunks) {
  WriteFile("big", std::string(0x900000, 's'));
  ChecksumCalculator calculator(u'm');
  RecordingHost host;
  // Stop is requested before the calculation starts, so the check that follows the first chunk
  // already ends the 9 MiB file after one read.
  host.Stop();
  Words words;
  SysCallFailure reads(SysCall::Read, UINT64_MAX, 0);
  EXPECT_FALSE(Calculate(calculator, "big", Record("big").get(), &words, &host));
  EXPECT_TRUE(words.Untouched());
  EXPECT_EQ(reads.GetCalls(), 1u);
}

TEST_F(Calculator, PathsBeyondTheSystemLimitAreRead) {
  WriteFile("file", "long way");
  MakeLink("target", "link");
  std::string dots;
  while (dots.size() < 10000) dots += "/.";
  ChecksumCalculator calculator(u'm');
  for (const char* name : {"file", "link"}) {
    SCOPED_TRACE(name);
    Words words;
    ASSERT_TRUE(Calculate(calculator, dots.substr(1) + "/" + name, Record(name).get(), &words));
    EXPECT_EQ(words.Of(u'm'), Expected(u'm', name[0] == 'f' ? "long way" : "target"));
  }
}

}  // namespace
