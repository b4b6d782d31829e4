// The scan driver where only POSIX can show it: injected system-call failures and
// call counts through the system-call table, names that are not UTF-8, and trees
// deeper than the system's path limit built with descriptor-relative calls.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "ScanTestTree.h"
#include "platform/posix/SysCalls.h"
#include "scan/State.h"

using namespace Quillet;
using namespace QuilletTest;

namespace {

using ScanDriver = TempTree;

TEST_F(ScanDriver, NamesThatAreNotUtf8RoundTrip) {
  WriteFile("a\xFF" "b", "raw");
  RecordedScan scan;
  ASSERT_TRUE(scan.AddDirectory(m_strRoot));
  const std::vector<Entry> entries = Md5Entries(scan.Root());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(std::u16string(entries[0].pName), u"a\xDCFF" u"b");
  EXPECT_EQ(Words(entries[0]), Md5Words("raw"));
}


// Tree: A/ (x, y), b.txt. With kind 'm' the opens are: root, A, A/x, A/y, b.txt.
TEST_F(ScanDriver, FirstFailureStopsTheWalkAndKeepsThePartialTree) {
  MakeDir("A");
  WriteFile("A/x", "x");
  WriteFile("A/y", "y");
  WriteFile("b.txt", "b");
  const std::string r = m_strRoot;
  struct Case {
    const char* title;
    SysCall call;
    uint64_t nth;
    int error;
    std::string errorLine;
    std::vector<std::string> tail;  // the calls after the failing level or file
    uint32_t levelAEntries;
  } cases[] = {
      {"level cannot be opened", SysCall::OpenAt, 2, EACCES,
       "Durchsuchen von Ordner '" + r + "/A' fehlgeschlagen (0x80070005)\n",
       {"Failed " + r + "/A 80070005", "Finalize " + r + " 0"}, 0},
      {"level vanished", SysCall::OpenAt, 2, ENOENT,
       "Durchsuchen von Ordner '" + r + "/A' fehlgeschlagen (0x80070003)\n",
       {"Failed " + r + "/A 80070003", "Finalize " + r + " 0"}, 0},
      {"level read fails", SysCall::GetDents64, 3, EIO,
       "Durchsuchen von Ordner '" + r + "/A' fehlgeschlagen (0x8007045d)\n",
       {"Failed " + r + "/A 8007045d", "Finalize " + r + " 0"}, 0},
      {"second entry's attributes fail", SysCall::Statx, 4, EACCES,
       "Durchsuchen von Ordner '" + r + "/A' fehlgeschlagen (0x80070005)\n",
       {"Failed " + r + "/A 80070005", "Finalize " + r + " 0"}, 1},
      {"file cannot be read", SysCall::Read, 1, EIO, r + "/A/x\n   -> da gab es einen Fehler",
       {"End", "File " + r + "/A x 0", "Finalize " + r + " 0"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    RecordedScan scan;
    {
      SysCallFailure failure(c.call, c.nth, c.error);
      EXPECT_FALSE(scan.AddDirectory(r));
    }
    EXPECT_EQ(scan.host.m_aErrors, std::vector<std::u16string>{U16(c.errorLine)});
    std::vector<std::string> expected = {"Searching " + r + "/", "End", "Directory " + r + " A 0",
                                         "Searching " + r + "/A"};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(scan.action.m_aCalls, expected);
    ASSERT_EQ(scan.state.m_aCheckItems.GetLength(), 1u);
    EXPECT_EQ(Names(scan.Root()), (std::vector<std::string>{"A", "b.txt"}));
    EXPECT_EQ(scan.Root()->m_aItems[0].pDirectory->m_aItems.GetLength(), c.levelAEntries);
  }
}

TEST_F(ScanDriver, EntryThatVanishesBeforeItsAttributesIsSkipped) {
  WriteFile("a");
  WriteFile("b");
  RecordedScan scan;
  {
    SysCallFailure failure(SysCall::Statx, 1, ENOENT);
    ASSERT_TRUE(scan.AddDirectory(m_strRoot));
  }
  EXPECT_EQ(scan.Root()->GetCount(), 1u);
  EXPECT_TRUE(scan.host.m_aErrors.empty());
}


TEST_F(ScanDriver, KindsWithoutContentNeverOpenAFile) {
  WriteFile("a", "abc");
  MakeDir("d");
  WriteFile("d/b", "abc");
  for (char16_t kind : {u'd', u'n', u'c'}) {
    SCOPED_TRACE(static_cast<char>(kind));
    RecordedScan scan(kind);
    SysCallFailure counter(SysCall::OpenAt, UINT64_MAX, 0);
    ASSERT_TRUE(scan.AddDirectory(m_strRoot));
    EXPECT_EQ(counter.GetCalls(), kind == u'c' ? 4u : 2u);
    EXPECT_EQ(scan.host.m_aProgress.size(), 5u);
  }
}


TEST_F(ScanDriver, StopIsHonouredBetweenChunksOfALargeFile) {
  WriteFile("big", std::string(9 * 1024 * 1024, 'q'));
  RecordedScan scan;
  scan.host.StopAfter(2);  // the file's own progress record
  SysCallFailure reads(SysCall::Read, UINT64_MAX, 0);
  EXPECT_FALSE(scan.AddDirectory(m_strRoot));
  EXPECT_EQ(reads.GetCalls(), 1u);
  EXPECT_TRUE(scan.host.m_aErrors.empty());
}

TEST_F(ScanDriver, ArenaThatCannotGrowFailsTheScanCleanly) {
  // Enough long names to need a second commit step of the arena (1 MiB).
  const std::string stem(200, 'n');
  for (int i = 0; i < 2700; ++i) WriteFile(stem + std::to_string(i));
  RecordedScan scan(u'n');
  {
    SysCallFailure failure(SysCall::MProtect, 1, ENOMEM);
    EXPECT_FALSE(scan.AddDirectory(m_strRoot));
  }
  EXPECT_EQ(scan.host.m_aErrors,
            std::vector<std::u16string>{U16("Durchsuchen von Ordner '" + m_strRoot + "/' fehlgeschlagen (0x80070008)\n")});
  ASSERT_EQ(scan.state.m_aCheckItems.GetLength(), 1u);
  EXPECT_GT(scan.Root()->m_aItems.GetLength(), 0u);
  EXPECT_LT(scan.Root()->m_aItems.GetLength(), 2700u);
}

// A chain of directories "d/d/d/..." p_nDepth deep below p_strRoot, built, cut and
// removed with short relative paths only.
void MakeChain(const std::string& p_strRoot, int p_nDepth) {
  int fd = open(p_strRoot.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < p_nDepth; ++i) {
    ASSERT_EQ(mkdirat(fd, "d", 0755), 0);
    int next = openat(fd, "d", O_PATH | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  close(fd);
}

// Moves the part of the chain below level p_nLevel to p_strRoot/p_strName.
void CutChain(const std::string& p_strRoot, int p_nLevel, const char* p_strName) {
  int root = open(p_strRoot.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(root, 0);
  int fd = dup(root);
  for (int i = 0; i < p_nLevel; ++i) {
    int next = openat(fd, "d", O_PATH | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  EXPECT_EQ(renameat(fd, "d", root, p_strName), 0);
  close(fd);
  close(root);
}

// Removes the chain p_strRoot/p_strName: the grandchild is pulled up in place of the
// child until the child is the last level.
void RemoveChain(const std::string& p_strRoot, const char* p_strName) {
  int fd = open(p_strRoot.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string grandchild = std::string(p_strName) + "/d";
  while (renameat(fd, grandchild.c_str(), fd, "t") == 0) {
    ASSERT_EQ(unlinkat(fd, p_strName, AT_REMOVEDIR), 0);
    ASSERT_EQ(renameat(fd, "t", fd, p_strName), 0);
  }
  unlinkat(fd, p_strName, AT_REMOVEDIR);
  close(fd);
}

// Keeps the error lines only.
class QuietHost : public RecordingHost {
 public:
  bool WriteProgress(uint64_t, int32_t, const char16_t*, uint32_t, const char16_t*, uint32_t) override { return true; }
};

TEST_F(ScanDriver, DeepTreesNeedNoStackAndFailCleanlyAtThePathLimit) {
  // A memory file system when there is one: 20,000 directories on a journalled disk
  // take long to remove.
  std::string base = m_strRoot;
  char pattern[] = "/dev/shm/quillet-deep-XXXXXX";
  if (access("/dev/shm", W_OK) == 0 && mkdtemp(pattern) != nullptr) base = pattern;
  MakeChain(base, 20000);
  // Level k's entries are (base length + 2k + 2) units long with the full path, so
  // the entries of levels up to `last` fit a record and those of deeper levels do not.
  const int last = (32767 - static_cast<int>(base.size()) - 2) / 2;
  auto scan = [&base](bool* p_pOk, uint64_t* p_pEntries, std::vector<std::u16string>* p_pErrors) {
    RunOnStack(1 << 20, [&] {
      // Paths of 32,000 units at every level: keep no progress records.
      QuietHost host;
      CalculateChecksumAction action(host);
      ChecksumCalculator calculator(u'n');
      State state;
      state.Process(false, false, &action, &calculator);
      *p_pOk = state.AddDirectory(U16(base).c_str());
      *p_pEntries = state.m_ullEntries;
      *p_pErrors = host.m_aErrors;
    });
  };
  bool ok = true;
  uint64_t entries = 0;
  std::vector<std::u16string> errors;
  scan(&ok, &entries, &errors);
  EXPECT_FALSE(ok);
  EXPECT_EQ(entries, static_cast<uint64_t>(last + 1));
  std::string level = base;
  for (int i = 0; i <= last; ++i) level += "/d";
  // Compared, not printed: the line is 32 KiB long.
  EXPECT_TRUE(errors.size() == 1 &&
              errors[0] == U16("Durchsuchen von Ordner '" + level + "' fehlgeschlagen (0x800700ce)\n"));

  // Cut below the deepest level that fits: the whole tree, 20,000 levels in two
  // chains, now completes.
  CutChain(base, last + 1, "rest");
  scan(&ok, &entries, &errors);
  EXPECT_TRUE(ok);
  EXPECT_EQ(entries, 20000u);
  EXPECT_EQ(errors.size(), 0u);
  RemoveChain(base, "d");
  RemoveChain(base, "rest");
  if (base != m_strRoot) rmdir(base.c_str());
}

}  // namespace
