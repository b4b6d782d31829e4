// The scan driver on real temporary trees: the calls it makes on the action, the tree
// and records it builds, filtering, failures, links, depth and stopping.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "ScanTestTree.h"
#include "foundation/ODirectoryParser.h"
#include "hash/MD5.h"
#include "platform/posix/SysCalls.h"
#include "scan/State.h"

using namespace Quillet;
using namespace QuilletTest;

namespace {

std::vector<uint32_t> Md5Words(const std::string& p_strContent) {
  CHashMD5 md5;
  md5.BeginData();
  md5.ProcessData(p_strContent.data(), static_cast<uint32_t>(p_strContent.size()));
  md5.EndData();
  return {md5.m_aulState[0], md5.m_aulState[1], md5.m_aulState[2], md5.m_aulState[3]};
}

std::vector<uint32_t> Words(const Directory::stcItem& p_item) {
  return {p_item.aulHash[0], p_item.aulHash[1], p_item.aulHash[2], p_item.aulHash[3]};
}

std::vector<std::string> Names(const Directory* p_pDirectory) {
  std::vector<std::string> names;
  for (uint32_t i = 0; i < p_pDirectory->m_aItems.GetLength(); ++i)
    names.push_back(U8(p_pDirectory->m_aItems[i].pFindData->cFileName));
  return names;
}

// A scan of one kind with a recording host and action.
struct Scan {
  explicit Scan(char16_t p_cKind = u'm', bool p_bHidden = false, bool p_bSystem = false) : calculator(p_cKind) {
    state.m_cType = p_cKind;
    state.Process(p_bHidden, p_bSystem, &action, &calculator);
  }
  bool AddDirectory(const std::string& p_strPath) { return state.AddDirectory(U16(p_strPath).c_str()); }
  bool AddFile(const std::string& p_strPath) { return state.AddFile(U16(p_strPath).c_str()); }
  Directory* Root(uint32_t p_n = 0) { return state.m_aCheckItems[p_n].pDirectory; }

  RecordingHost host;
  RecordingAction action{host};
  ChecksumCalculator calculator;
  State state;
};

using ScanDriver = TempTree;

TEST_F(ScanDriver, CallsTheActionInWalkOrder) {
  MakeDir("A");
  WriteFile("A/x", "xx");
  WriteFile("b.txt", "bbb");
  Scan scan;
  const std::string& r = m_strRoot;
  ASSERT_TRUE(scan.AddDirectory(r));
  EXPECT_EQ(scan.action.m_aCalls, (std::vector<std::string>{"Searching " + r + "/", "End", "Directory " + r + " A 0",
                                                            "Searching " + r + "/A", "End", "File " + r + " A/x 0",
                                                            "File " + r + " b.txt 0", "Finalize " + r + " 0"}));
  std::vector<std::pair<std::string, std::string>> progress;
  for (const ProgressRecord& record : scan.host.m_aProgress) {
    EXPECT_EQ(record.ullSourceId, reinterpret_cast<uint64_t>(static_cast<Action*>(&scan.action)));
    EXPECT_EQ(record.lActivityId, 1);
    progress.emplace_back(U8(record.strActivity), U8(record.strStatus));
  }
  EXPECT_EQ(progress, (std::vector<std::pair<std::string, std::string>>{{"Durchsuchen von ", r + "/"},
                                                                        {"Verarbeiten von ", r + "/A"},
                                                                        {"Durchsuchen von ", r + "/A"},
                                                                        {"Verarbeiten von ", r + "/A/x"},
                                                                        {"Verarbeiten von ", r + "/b.txt"}}));
  EXPECT_TRUE(scan.host.m_aErrors.empty());

  ASSERT_EQ(scan.state.m_aCheckItems.GetLength(), 1u);
  EXPECT_EQ(U8(scan.state.m_aCheckItems[0].strRootPath.GetString()), r);
  EXPECT_EQ(scan.state.m_aCheckItems[0].bDirectory, 1);
  Directory* root = scan.Root();
  EXPECT_EQ(Names(root), (std::vector<std::string>{"A", "b.txt"}));
  ASSERT_NE(root->m_aItems[0].pDirectory, nullptr);
  EXPECT_EQ(root->m_aItems[1].pDirectory, nullptr);
  EXPECT_EQ(Names(root->m_aItems[0].pDirectory), (std::vector<std::string>{"A/x"}));
  EXPECT_EQ(Words(root->m_aItems[0].pDirectory->m_aItems[0]), Md5Words("xx"));
  EXPECT_EQ(Words(root->m_aItems[1]), Md5Words("bbb"));
  EXPECT_EQ(FindDataSize(root->m_aItems[1].pFindData), 3u);
  EXPECT_EQ(scan.state.m_ullEntries, 3u);

  // The same root again: a second root with id 1 and the same tree.
  scan.action.m_aCalls.clear();
  ASSERT_TRUE(scan.AddDirectory(r));
  EXPECT_EQ(scan.action.m_aCalls.back(), "Finalize " + r + " 1");
  EXPECT_EQ(scan.action.m_aCalls[2], "Directory " + r + " A 1");
  EXPECT_EQ(Names(scan.Root(1)), Names(root));
  EXPECT_EQ(Words(scan.Root(1)->m_aItems[1]), Md5Words("bbb"));
}

TEST_F(ScanDriver, EmptyRootStillSearchesAndFinalizes) {
  Scan scan;
  ASSERT_TRUE(scan.AddDirectory(m_strRoot));
  EXPECT_EQ(scan.action.m_aCalls, (std::vector<std::string>{"Searching " + m_strRoot + "/", "End",
                                                            "Finalize " + m_strRoot + " 0"}));
  EXPECT_EQ(scan.Root()->m_aItems.GetLength(), 0u);
  ASSERT_EQ(scan.host.m_aProgress.size(), 1u);
}

TEST_F(ScanDriver, FileRootHasItsParentAsRootPath) {
  WriteFile("f.txt", "content");
  WriteFile(".hidden", "h");
  MakeLink("f.txt", "link");
  struct Case {
    const char* name;
    const char* content;
  } cases[] = {{"f.txt", "content"}, {".hidden", "h"}, {"link", "content"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scan scan;
    ASSERT_TRUE(scan.AddFile(PathOf(c.name)));
    ASSERT_EQ(scan.state.m_aCheckItems.GetLength(), 1u);
    EXPECT_EQ(scan.state.m_aCheckItems[0].bDirectory, 0);
    EXPECT_EQ(U8(scan.state.m_aCheckItems[0].strRootPath.GetString()), m_strRoot);
    ASSERT_EQ(Names(scan.Root()), std::vector<std::string>{c.name});
    const _WIN32_FIND_DATA_EXW* record = scan.Root()->m_aItems[0].pFindData;
    EXPECT_EQ(FindDataSize(record), std::strlen(c.content));
    EXPECT_EQ(record->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    EXPECT_EQ(Words(scan.Root()->m_aItems[0]), Md5Words(c.content));
    EXPECT_EQ(scan.action.m_aCalls, std::vector<std::string>{"File " + m_strRoot + " " + c.name + " 0"});
  }
  Scan missing;
  EXPECT_FALSE(missing.AddFile(PathOf("missing")));
  EXPECT_EQ(missing.state.m_aCheckItems.GetLength(), 0u);
  EXPECT_TRUE(missing.host.m_aErrors.empty());
}

TEST_F(ScanDriver, SortsEachLevelIntoTheEntryOrder) {
  struct Case {
    const char* title;
    std::vector<std::string> files;
    std::vector<std::string> directories;
    std::vector<std::string> order;
  } cases[] = {
      {"ascii folding", {"Z", "~x", "a", "_x", "B"}, {}, {"_x", "a", "B", "Z", "~x"}},
      {"no numeric order", {"a2", "A1", "a10"}, {}, {"A1", "a10", "a2"}},
      {"non-ASCII unfolded", {"\xC3\x84" "b", "zz"}, {}, {"zz", "\xC3\x84" "b"}},
      {"directories and files interleave", {"A.txt", "c"}, {"b"}, {"A.txt", "b", "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    std::string level = std::string("level-") + std::to_string(&c - cases);
    MakeDir(level);
    for (const std::string& f : c.files) WriteFile(level + "/" + f);
    for (const std::string& d : c.directories) MakeDir(level + "/" + d);
    Scan scan(u'n');
    ASSERT_TRUE(scan.AddDirectory(PathOf(level)));
    EXPECT_EQ(Names(scan.Root()), c.order);
  }
}

TEST_F(ScanDriver, HiddenAndSystemEntriesNeedTheirSwitches) {
  WriteFile("plain", "p");
  WriteFile(".hidden", "h");
  MakeDir(".hdir");
  WriteFile(".hdir/inner", "i");
  MakeFifo("fifo");
  MakeDir("sub");
  MakeFifo("sub/.both");
  struct Case {
    bool hidden;
    bool system;
    std::vector<std::string> names;
    size_t entries;
  } cases[] = {
      {false, false, {"plain", "sub"}, 2},
      {true, false, {".hdir", ".hidden", "plain", "sub"}, 5},
      {false, true, {"fifo", "plain", "sub"}, 3},
      {true, true, {".hdir", ".hidden", "fifo", "plain", "sub"}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("hidden ") + (c.hidden ? "on" : "off") + ", system " + (c.system ? "on" : "off"));
    // MD5 over the FIFO must not open it: the scan would block.
    Scan scan(u'm', c.hidden, c.system);
    ASSERT_TRUE(scan.AddDirectory(m_strRoot));
    EXPECT_EQ(Names(scan.Root()), c.names);
    EXPECT_EQ(scan.state.m_ullEntries, c.entries);
    for (uint32_t i = 0; i < scan.Root()->m_aItems.GetLength(); ++i) {
      const Directory::stcItem& item = scan.Root()->m_aItems[i];
      if (U8(item.pFindData->cFileName) == "fifo") {
        EXPECT_EQ(item.pFindData->dwFileAttributes, FILE_ATTRIBUTE_SYSTEM);
        EXPECT_EQ(Words(item), Md5Words(""));
      }
    }
  }
}

TEST_F(ScanDriver, LinksAreRecordedWithTheirTargetTextAndNotFollowed) {
  MakeDir("data");
  WriteFile("data/f", "12345");
  MakeLink("data", "dirlink");
  MakeLink("data/f", "filelink");
  MakeLink("nowhere/at/all", "dangling");
  Scan scan;
  ASSERT_TRUE(scan.AddDirectory(m_strRoot));
  EXPECT_EQ(Names(scan.Root()), (std::vector<std::string>{"dangling", "data", "dirlink", "filelink"}));
  const std::string targets[] = {"nowhere/at/all", "", "data", "data/f"};
  for (uint32_t i = 0; i < 4; ++i) {
    if (i == 1) continue;
    const Directory::stcItem& item = scan.Root()->m_aItems[i];
    SCOPED_TRACE(targets[i]);
    EXPECT_EQ(item.pFindData->dwFileAttributes, FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(item.pDirectory, nullptr);
    EXPECT_EQ(FindDataSize(item.pFindData), targets[i].size());
    EXPECT_EQ(Words(item), Md5Words(targets[i]));
  }
  for (const std::string& call : scan.action.m_aCalls) EXPECT_EQ(call.find("Searching " + PathOf("dirlink")), std::string::npos);
}

TEST_F(ScanDriver, NamesThatAreNotUtf8RoundTrip) {
  WriteFile("a\xFF" "b", "raw");
  Scan scan;
  ASSERT_TRUE(scan.AddDirectory(m_strRoot));
  ASSERT_EQ(scan.Root()->m_aItems.GetLength(), 1u);
  EXPECT_EQ(std::u16string(scan.Root()->m_aItems[0].pFindData->cFileName), u"a\xDCFF" u"b");
  EXPECT_EQ(Words(scan.Root()->m_aItems[0]), Md5Words("raw"));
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
       {"End", "File " + r + " A/x 0", "Finalize " + r + " 0"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Scan scan;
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
  Scan scan;
  {
    SysCallFailure failure(SysCall::Statx, 1, ENOENT);
    ASSERT_TRUE(scan.AddDirectory(m_strRoot));
  }
  EXPECT_EQ(scan.Root()->m_aItems.GetLength(), 1u);
  EXPECT_TRUE(scan.host.m_aErrors.empty());
}

// Appends to each file just before its checksum is taken.
class GrowingAction : public RecordingAction {
 public:
  using RecordingAction::RecordingAction;
  bool ProcessFile(const char16_t* p_strPath, ChecksumCalculator* p_pccCalculator, uint32_t* p_aulHash,
                   const _WIN32_FIND_DATA_EXW* p_pData, uint32_t p_ulRootId,
                   const DirectoryHandle* p_pDirectory) override {
    std::string path = U8(p_strPath) + "/" + U8(p_pData->cFileName);
    FILE* f = std::fopen(path.c_str(), "ab");
    std::fputs("more", f);
    std::fclose(f);
    return RecordingAction::ProcessFile(p_strPath, p_pccCalculator, p_aulHash, p_pData, p_ulRootId, p_pDirectory);
  }
};

// Puts a link to another folder in place of each directory just before the walk
// descends into it.
class SwappingAction : public RecordingAction {
 public:
  SwappingAction(RecordingHost& p_host, std::string p_strTarget)
      : RecordingAction(p_host), m_strTarget(std::move(p_strTarget)) {}
  bool ProcessDirectory(const char16_t* p_strPath, const _WIN32_FIND_DATA_EXW* p_pData, uint32_t p_ulRootId) override {
    std::string path = U8(p_strPath) + "/" + U8(p_pData->cFileName);
    EXPECT_EQ(::rename(path.c_str(), (path + ".old").c_str()), 0);
    EXPECT_EQ(::symlink(m_strTarget.c_str(), path.c_str()), 0);
    return RecordingAction::ProcessDirectory(p_strPath, p_pData, p_ulRootId);
  }

 private:
  std::string m_strTarget;
};

TEST_F(ScanDriver, DirectoryReplacedByALinkDuringTheWalkIsNotFollowed) {
  MakeDir("tree");
  MakeDir("tree/sub");
  WriteFile("tree/sub/inside");
  MakeDir("elsewhere");
  WriteFile("elsewhere/secret");
  RecordingHost host;
  SwappingAction action(host, PathOf("elsewhere"));
  ChecksumCalculator calculator(u'n');
  State state;
  state.Process(false, false, &action, &calculator);
  EXPECT_FALSE(state.AddDirectory(U16(PathOf("tree")).c_str()));
  EXPECT_EQ(host.m_aErrors,
            std::vector<std::u16string>{U16("Durchsuchen von Ordner '" + PathOf("tree/sub") + "' fehlgeschlagen (0x8007010b)\n")});
  EXPECT_EQ(state.m_aCheckItems[0].pDirectory->m_aItems[0].pDirectory->m_aItems.GetLength(), 0u);
}

TEST_F(ScanDriver, FileThatChangesSizeAfterListingFails) {
  WriteFile("a", "abc");
  WriteFile("b", "abc");
  for (char16_t kind : {u'c', u'm'}) {
    SCOPED_TRACE(static_cast<char>(kind));
    RecordingHost host;
    GrowingAction action(host);
    ChecksumCalculator calculator(kind);
    State state;
    state.Process(false, false, &action, &calculator);
    EXPECT_FALSE(state.AddDirectory(U16(m_strRoot).c_str()));
    EXPECT_EQ(host.m_aErrors, std::vector<std::u16string>{U16(PathOf("a") + "\n   -> da gab es einen Fehler")});
    const Directory::stcItem& item = state.m_aCheckItems[0].pDirectory->m_aItems[0];
    EXPECT_EQ(Words(item), (std::vector<uint32_t>{0, 0, 0, 0}));
    EXPECT_EQ(action.m_aCalls.size(), 4u);  // Searching, End, File a, Finalize
  }
}

TEST_F(ScanDriver, KindsWithoutContentNeverOpenAFile) {
  WriteFile("a", "abc");
  MakeDir("d");
  WriteFile("d/b", "abc");
  for (char16_t kind : {u'd', u'n', u'c'}) {
    SCOPED_TRACE(static_cast<char>(kind));
    Scan scan(kind);
    SysCallFailure counter(SysCall::OpenAt, UINT64_MAX, 0);
    ASSERT_TRUE(scan.AddDirectory(m_strRoot));
    EXPECT_EQ(counter.GetCalls(), kind == u'c' ? 4u : 2u);
    EXPECT_EQ(scan.host.m_aProgress.size(), 5u);
  }
}

// Below a deep enough tree the walk gives up the directories of shallow levels; the
// files those levels hold after their subdirectory ("d" sorts before "f") are read
// through the level reopened relative to the root.
TEST_F(ScanDriver, FilesOfLevelsFarAboveTheDeepestAreRead) {
  std::string level;
  for (int i = 0; i < 100; ++i) {
    level += level.empty() ? "d" : "/d";
    MakeDir(level);
    WriteFile(level + "/f", std::to_string(i));
  }
  Scan scan;
  ASSERT_TRUE(scan.AddDirectory(m_strRoot));
  EXPECT_EQ(scan.state.m_ullEntries, 200u);
  Directory* directory = scan.Root();
  for (int i = 0; i < 100; ++i) {
    SCOPED_TRACE(i);
    directory = directory->m_aItems[0].pDirectory;
    ASSERT_EQ(directory->m_aItems.GetLength(), i < 99 ? 2u : 1u);
    const Directory::stcItem& file = directory->m_aItems[i < 99 ? 1 : 0];
    EXPECT_EQ(Words(file), Md5Words(std::to_string(i)));
  }
  EXPECT_TRUE(scan.host.m_aErrors.empty());
}

TEST_F(ScanDriver, StopFromTheHostEndsTheScanWithoutFurtherWrites) {
  MakeDir("A");
  WriteFile("A/x", "x");
  WriteFile("b", "b");
  // Writes: Searching root, Processing A, Searching A, Processing A/x, Processing b.
  for (uint64_t stopAt = 1; stopAt <= 4; ++stopAt) {
    SCOPED_TRACE(stopAt);
    Scan scan;
    scan.host.StopAfter(stopAt);
    EXPECT_FALSE(scan.AddDirectory(m_strRoot));
    EXPECT_EQ(scan.host.m_aProgress.size(), stopAt);
    EXPECT_TRUE(scan.host.m_aErrors.empty());
    EXPECT_FALSE(scan.AddDirectory(m_strRoot));
    EXPECT_EQ(scan.host.m_aProgress.size(), stopAt);
  }
}

TEST_F(ScanDriver, StopIsHonouredBetweenChunksOfALargeFile) {
  WriteFile("big", std::string(9 * 1024 * 1024, 'q'));
  Scan scan;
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
  Scan scan(u'n');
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

// Runs p_function on a thread with a 1 MiB stack.
template <typename F>
void RunOnSmallStack(F p_function) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 1 << 20), 0);
  pthread_t thread;
  auto run = [](void* p_pFunction) -> void* {
    (*static_cast<F*>(p_pFunction))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, &p_function), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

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
    RunOnSmallStack([&] {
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
