// Batched reads of small files: only a regular file of exactly its listed size comes
// back read; everything else is left to the ordinary reading, and so is every file
// when the system offers no ring or a test sets a fault on the plain calls.
#include <gtest/gtest.h>
#include <linux/io_uring.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "ScanTestTree.h"
#include "platform/BatchReader.h"
#include "platform/posix/SysCalls.h"

using namespace Quillet;
using namespace QuilletTest;

namespace {

using BatchReads = TempTree;

// Whether this system sets up a ring at all; where it does not, the reader's own
// fallback is all there is to see.
bool SystemHasRings() {
  io_uring_params params;
  std::memset(&params, 0, sizeof(params));
  const long fd = syscall(SYS_io_uring_setup, 4, &params);
  if (fd < 0) return false;
  close(static_cast<int>(fd));
  return (params.features & IORING_FEAT_LINKED_FILE) != 0;
}

struct Entry {
  std::string strName;
  std::u16string strWide;
  uint64_t ullListed;
  std::vector<unsigned char> aBuffer;
};

// Reads the entries of the root in one batch; returns which came back read.
std::vector<bool> ReadBatch(BatchReader& p_reader, const DirectoryHandle& p_directory, std::vector<Entry>& p_aEntries) {
  std::vector<BatchReader::stcFile> files(p_aEntries.size());
  for (size_t k = 0; k < p_aEntries.size(); ++k) {
    Entry& entry = p_aEntries[k];
    entry.strWide = U16(entry.strName);
    entry.aBuffer.assign(entry.ullListed + 1, 0);
    files[k].pDirectory = &p_directory;
    files[k].strName = entry.strWide.c_str();
    files[k].ullExpected = entry.ullListed;
    files[k].pBuffer = entry.aBuffer.data();
  }
  p_reader.Read(files.data(), files.size());
  std::vector<bool> read;
  for (const BatchReader::stcFile& file : files) read.push_back(file.bRead);
  return read;
}

TEST_F(BatchReads, OnlyRegularFilesOfTheListedSizeComeBackRead) {
  if (!SystemHasRings()) GTEST_SKIP() << "this system sets up no io_uring";
  WriteFile("whole", "12345");
  WriteFile("grown", "12345");
  WriteFile("shrunk", "12345");
  WriteFile("empty", "");
  MakeLink("whole", "link");
  MakeFifo("fifo");
  MakeDir("dir");
  struct timespec times[2] = {{1000000, 0}, {2000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, PathOf("whole").c_str(), times, 0), 0);
  struct Row {
    const char* name;
    uint64_t listed;
    bool read;
  } rows[] = {
      {"whole", 5, true},  {"grown", 3, false}, {"shrunk", 9, false}, {"missing", 5, false},
      {"link", 5, false},  {"fifo", 4, false},  {"dir", 4096, false}, {"empty", 0, false},
  };
  std::vector<Entry> entries;
  for (const Row& row : rows) entries.push_back({row.name, {}, row.listed, {}});
  DirectoryHandle root;
  ASSERT_EQ(root.Open(U16(m_strRoot).c_str()), S_OK);
  BatchReader reader;
  SysCallFailure opens(SysCall::OpenAt, 0, 0);
  const std::vector<bool> read = ReadBatch(reader, root, entries);
  EXPECT_TRUE(reader.IsAvailable());
  // The ring's opens count as opens: every file but the empty one was tried.
  EXPECT_EQ(opens.GetCalls(), std::size(rows) - 1);
  for (size_t k = 0; k < std::size(rows); ++k) {
    SCOPED_TRACE(rows[k].name);
    EXPECT_EQ(read[k], rows[k].read);
  }
  EXPECT_EQ(std::string(entries[0].aBuffer.begin(), entries[0].aBuffer.begin() + 5), "12345");
  struct stat st;
  ASSERT_EQ(stat(PathOf("whole").c_str(), &st), 0);
  EXPECT_EQ(st.st_atim.tv_sec, 1000000);

  // Full batches one after the other reuse the ring's file slots.
  auto content = [](size_t p_k) { return std::string(p_k + 1, static_cast<char>('a' + p_k % 26)); };
  for (size_t k = 0; k < 2 * BatchReader::kMaxFiles; ++k) WriteFile("f" + std::to_string(k), content(k));
  for (size_t first = 0; first < 2 * BatchReader::kMaxFiles; first += BatchReader::kMaxFiles) {
    std::vector<Entry> batch;
    for (size_t k = first; k < first + BatchReader::kMaxFiles; ++k) batch.push_back({"f" + std::to_string(k), {}, k + 1, {}});
    const std::vector<bool> batchRead = ReadBatch(reader, root, batch);
    for (size_t k = 0; k < batch.size(); ++k) {
      EXPECT_TRUE(batchRead[k]);
      EXPECT_EQ(std::string(batch[k].aBuffer.begin(), batch[k].aBuffer.end() - 1), content(first + k));
    }
  }
}

// No ring from the system, or a fault a test set on the plain calls: every file is
// left to the ordinary reading, where the fault meets it.
TEST_F(BatchReads, EveryFileIsLeftToTheOrdinaryReadingWithoutARingOrUnderAFault) {
  WriteFile("whole", "12345");
  DirectoryHandle root;
  ASSERT_EQ(root.Open(U16(m_strRoot).c_str()), S_OK);
  std::vector<Entry> entries{{"whole", {}, 5, {}}};
  {
    BatchReader reader;
    SysCallFailure refused(SysCall::IoUringSetup, 1, ENOSYS, true);
    EXPECT_FALSE(ReadBatch(reader, root, entries)[0]);
    EXPECT_FALSE(reader.IsAvailable());
  }
  for (SysCall call : {SysCall::OpenAt, SysCall::Read, SysCall::Close}) {
    BatchReader reader;
    SysCallFailure fault(call, 1000, EIO);
    EXPECT_FALSE(ReadBatch(reader, root, entries)[0]);
  }
}

}  // namespace
