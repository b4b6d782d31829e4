// The scan driver on real temporary trees: the calls it makes on the action, the tree
// and records it builds, filtering, failures, links, depth and stopping.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ScanTestTree.h"
#include "scan/State.h"

using namespace Quillet;
using namespace QuilletTest;

namespace {

using ScanDriver = TempTree;

// A level is searched (path, then "/" for the root), then End, then one call per entry in sorted
// order. The action descends into A right after its Directory call, so A/x comes before b.txt. The
// trailing number is the root id.
TEST_F(ScanDriver, CallsTheActionInWalkOrder) {
  MakeDir("A");
  WriteFile("A/x", "xx");
  WriteFile("b.txt", "bbb");
  RecordedScan scan;
  const std::string& r = m_strRoot;
  ASSERT_TRUE(scan.AddDirectory(r));
  EXPECT_EQ(scan.action.m_aCalls, (std::vector<std::string>{"Searching " + r + "/", "End", "Directory " + r + " A 0",
                                                            "Searching " + r + "/A", "End", "File " + r + "/A x 0",
                                                            "File " + r + " b.txt 0", "Finalize " + r + " 0"}));
  // Every progress record carries the action's address as its source id and activity 1. Each
  // search writes a "Durchsuchen von" record and each entry a "Verarbeiten von" record.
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
  const std::vector<Entry> entries = Md5Entries(root);
  ASSERT_NE(entries[0].pDirectory, nullptr);
  EXPECT_EQ(entries[1].pDirectory, nullptr);
  EXPECT_EQ(Names(entries[0].pDirectory), (std::vector<std::string>{"x"}));
  EXPECT_EQ(Words(Md5Entries(entries[0].pDirectory)[0]), Md5Words("xx"));
  EXPECT_EQ(Words(entries[1]), Md5Words("bbb"));
  EXPECT_EQ(entries[1].GetSize(), 3u);
  // Three entries are counted: A, A/x and b.txt; the root itself is not counted.
  EXPECT_EQ(scan.state.m_ullEntries, 3u);

  // The same root again: a second root with id 1 and the same tree.
  scan.action.m_aCalls.clear();
  // A second root gets id 1 even for the same path. Its Directory call sits at index 2 because
  // Searching and End come first.
  ASSERT_TRUE(scan.AddDirectory(r));
  EXPECT_EQ(scan.action.m_aCalls.back(), "Finalize " + r + " 1");
  EXPECT_EQ(scan.action.m_aCalls[2], "Directory " + r + " A 1");
  EXPECT_EQ(Names(scan.Root(1)), Names(root));
  EXPECT_EQ(Words(Md5Entries(scan.Root(1))[1]), Md5Words("bbb"));
}

TEST_F(ScanDriver, EmptyRootStillSearchesAndFinalizes) {
  RecordedScan scan;
  ASSERT_TRUE(scan.AddDirectory(m_strRoot));
  EXPECT_EQ(scan.action.m_aCalls, (std::vector<std::string>{"Searching " + m_strRoot + "/", "End",
                                                            "Finalize " + m_strRoot + " 0"}));
  EXPECT_EQ(scan.Root()->GetCount(), 0u);
  // An empty root still writes the single search progress record.
  ASSERT_EQ(scan.host.m_aProgress.size(), 1u);
}

// A file root records its parent as root path and a directory flag of 0. The link given as root is
// followed: its record has no reparse attribute and carries the target's size and checksum. Only a
// File call is made, with no Searching or Finalize.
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
    RecordedScan scan;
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
  RecordedScan missing;
  // A missing file returns false without adding a check item or reporting an error to the host.
  EXPECT_FALSE(missing.AddFile(PathOf("missing")));
  EXPECT_EQ(missing.state.m_aCheckItems.GetLength(), 0u);
  EXPECT_TRUE(missing.host.m_aErrors.empty());
}

// The expected orders fit ASCII letters compared in lower case, with '_' before letters and '~'
// after. Digits compare unit by unit (a10 before a2), a non-ASCII letter is not folded and sorts
// after 'z', and directories and files sort together.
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
    // The case's position in the array names its own folder, so the cases do not see each other's
    // files.
    std::string level = std::string("level-") + std::to_string(&c - cases);
    MakeDir(level);
    for (const std::string& f : c.files) WriteFile(level + "/" + f);
    for (const std::string& d : c.directories) MakeDir(level + "/" + d);
    RecordedScan scan(u'n');
    ASSERT_TRUE(scan.AddDirectory(PathOf(level)));
    EXPECT_EQ(Names(scan.Root()), c.order);
  }
}

// Dot names need the hidden switch, the FIFO needs the system switch, and sub/.both needs both.
// Entries then count as 2 (plain, sub), 5 (adding .hdir, .hdir/inner, .hidden), 3 (adding fifo)
// and 7 (adding all of these and sub/.both).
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
    RecordedScan scan(u'm', c.hidden, c.system);
    ASSERT_TRUE(scan.AddDirectory(m_strRoot));
    EXPECT_EQ(Names(scan.Root()), c.names);
    EXPECT_EQ(scan.state.m_ullEntries, c.entries);
    for (const Entry& entry : Md5Entries(scan.Root())) {
      if (U8(entry.pName) == "fifo") {
        // The FIFO is recorded with the system attribute alone, and its checksum is that of empty
        // input.
        EXPECT_EQ(entry.head.dwFileAttributes, FILE_ATTRIBUTE_SYSTEM);
        EXPECT_EQ(Words(entry), Md5Words(""));
      }
    }
  }
}

// Each link is a reparse point with no subdirectory. Its size is the length of its target text and
// its checksum is taken over that text, so the dangling link works too. Index 1 is the real
// directory "data" and is skipped. The last line checks that dirlink is never searched.
TEST_F(ScanDriver, LinksAreRecordedWithTheirTargetTextAndNotFollowed) {
  MakeDir("data");
  WriteFile("data/f", "12345");
  MakeLink("data", "dirlink");
  MakeLink("data/f", "filelink");
  MakeLink("nowhere/at/all", "dangling");
  RecordedScan scan;
  ASSERT_TRUE(scan.AddDirectory(m_strRoot));
  EXPECT_EQ(Names(scan.Root()), (std::vector<std::string>{"dangling", "data", "dirlink", "filelink"}));
  const std::string targets[] = {"nowhere/at/all", "", "data", "data/f"};
  const std::vector<Entry> entries = Md5Entries(scan.Root());
  for (uint32_t i = 0; i < 4; ++i) {
    if (i == 1) continue;
    const Entry& entry = entries[i];
    SCOPED_TRACE(targets[i]);
    EXPECT_EQ(entry.head.dwFileAttributes, FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_EQ(entry.pDirectory, nullptr);
    EXPECT_EQ(entry.GetSize(), targets[i].size());
    EXPECT_EQ(Words(entry), Md5Words(targets[i]));
  }
  for (const std::string& call : scan.action.m_aCalls) EXPECT_EQ(call.find("Searching " + PathOf("dirlink")), std::string::npos);
}

// Appends to each file just before its checksum is taken.
class GrowingAction : public RecordingAction {
 public:
  using RecordingAction::RecordingAction;
  // Appending "more" before the base call makes the file longer than the size recorded when it was
  // listed.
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
  // The directory is renamed aside and a link to the target takes its place before the base call,
  // so the walk meets the link when it descends.
  bool ProcessDirectory(const char16_t* p_strPath, const _WIN32_FIND_DATA_EXW* p_pData, uint32_t p_ulRootId) override {
    std::string path = U8(p_strPath) + "/" + U8(p_pData->cFileName);
    std::error_code error;
    std::filesystem::rename(path, path + ".old", error);
    EXPECT_FALSE(error);
    std::filesystem::create_directory_symlink(m_strTarget, path, error);
    EXPECT_FALSE(error);
    return RecordingAction::ProcessDirectory(p_strPath, p_pData, p_ulRootId);
  }

 private:
  std::string m_strTarget;
};

// tree/sub becomes a link to "elsewhere" before it is searched. The walk reports the failed search
// with status 0x8007010b, returns false, and leaves sub empty, so elsewhere/secret is never read.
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

// For both 'c' and 'm', the first file grows before its checksum is taken. The scan reports the
// error, leaves the words at zero and stops, so b is never processed and only four calls are made.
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

// Below a deep enough tree the walk gives up the directories of shallow levels; the
// files those levels hold after their subdirectory ("d" sorts before "f") are read
// through the level reopened relative to the root.
TEST_F(ScanDriver, FilesOfLevelsFarAboveTheDeepestAreRead) {
  // The loop builds 100 nested "d" levels, each holding "f" with its depth as content. That gives
  // 200 entries; each level above the deepest has "d" then "f", and the deepest has only "f".
  std::string level;
  for (int i = 0; i < 100; ++i) {
    level += level.empty() ? "d" : "/d";
    MakeDir(level);
    WriteFile(level + "/f", std::to_string(i));
  }
  RecordedScan scan;
  ASSERT_TRUE(scan.AddDirectory(m_strRoot));
  EXPECT_EQ(scan.state.m_ullEntries, 200u);
  const Directory* directory = scan.Root();
  for (int i = 0; i < 100; ++i) {
    SCOPED_TRACE(i);
    directory = Md5Entries(directory)[0].pDirectory;
    const std::vector<Entry> entries = Md5Entries(directory);
    ASSERT_EQ(entries.size(), i < 99 ? 2u : 1u);
    EXPECT_EQ(Words(entries[i < 99 ? 1 : 0]), Md5Words(std::to_string(i)));
  }
  EXPECT_TRUE(scan.host.m_aErrors.empty());
}

// After the host has taken stopAt progress writes, the scan ends with false, writes no more and
// reports no error. A later AddDirectory on the same state also returns false without writing.
TEST_F(ScanDriver, StopFromTheHostEndsTheScanWithoutFurtherWrites) {
  MakeDir("A");
  WriteFile("A/x", "x");
  WriteFile("b", "b");
  // Writes: Searching root, Processing A, Searching A, Processing A/x, Processing b.
  for (uint64_t stopAt = 1; stopAt <= 4; ++stopAt) {
    SCOPED_TRACE(stopAt);
    RecordedScan scan;
    scan.host.StopAfter(stopAt);
    EXPECT_FALSE(scan.AddDirectory(m_strRoot));
    EXPECT_EQ(scan.host.m_aProgress.size(), stopAt);
    EXPECT_TRUE(scan.host.m_aErrors.empty());
    EXPECT_FALSE(scan.AddDirectory(m_strRoot));
    EXPECT_EQ(scan.host.m_aProgress.size(), stopAt);
  }
}

}  // namespace
