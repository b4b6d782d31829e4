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
#include "platform/SysCalls.h"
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

}  // namespace
