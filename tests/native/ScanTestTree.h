// Helpers for the scan tests: a fresh temporary directory per test with functions to
// build trees in it, an action that records every call the walk makes (and then does
// what CalculateChecksumAction does), and a scan over both.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "HeldEntries.h"
#include "RecordingHost.h"
#include "TestSystem.h"
#include "hash/MD5.h"
#include "platform/Utf.h"
#include "scan/Action.h"
#include "scan/ChecksumCalculator.h"
#include "scan/State.h"

namespace QuilletTest {

inline std::u16string U16(const std::string& p_str) { return Quillet::Utf8ToUtf16(p_str); }
inline std::string U8(const std::u16string& p_str) { return Quillet::Utf16ToUtf8(p_str.c_str()); }

class TempTree : public ::testing::Test {
 protected:
  void SetUp() override {
    m_strRoot = MakeTemporaryDirectory("quillet-scan-");
    ASSERT_FALSE(m_strRoot.empty());
  }
  void TearDown() override {
    std::error_code error;
    std::filesystem::remove_all(m_strRoot, error);
  }

  std::string PathOf(const std::string& p_strRelative) const {
    return p_strRelative.empty() ? m_strRoot : m_strRoot + "/" + p_strRelative;
  }
  void MakeDir(const std::string& p_strRelative) const {
    ASSERT_TRUE(std::filesystem::create_directory(PathOf(p_strRelative))) << p_strRelative;
  }
  void WriteFile(const std::string& p_strRelative, const std::string& p_strContent = "") const {
    FILE* f = std::fopen(PathOf(p_strRelative).c_str(), "wb");
    ASSERT_NE(f, nullptr) << p_strRelative;
    if (!p_strContent.empty()) {
      ASSERT_EQ(std::fwrite(p_strContent.data(), 1, p_strContent.size(), f), p_strContent.size());
    }
    std::fclose(f);
  }
  void MakeLink(const std::string& p_strTarget, const std::string& p_strRelative) const {
    std::error_code error;
    std::filesystem::create_symlink(p_strTarget, PathOf(p_strRelative), error);
    ASSERT_FALSE(error) << p_strRelative;
  }
  // An entry with the system attribute (a FIFO on POSIX).
  void MakeFifo(const std::string& p_strRelative) const {
    ASSERT_TRUE(MakeSystemEntry(PathOf(p_strRelative))) << p_strRelative;
  }

  std::string m_strRoot;
};

// Records the walk's calls as text, e.g. "File /root a/x", then behaves like
// CalculateChecksumAction.
class RecordingAction : public Quillet::CalculateChecksumAction {
 public:
  explicit RecordingAction(Quillet::Host& p_host) : CalculateChecksumAction(p_host) {}

  void SearchingOf(const char16_t* p_strPath) override {
    m_aCalls.push_back("Searching " + U8(p_strPath));
    CalculateChecksumAction::SearchingOf(p_strPath);
  }
  void SearchingOfFailed(const char16_t* p_strPath, Quillet::HRESULT p_hRes) override {
    char status[16];
    std::snprintf(status, sizeof(status), "%x", static_cast<unsigned>(p_hRes));
    m_aCalls.push_back("Failed " + U8(p_strPath) + " " + status);
    CalculateChecksumAction::SearchingOfFailed(p_strPath, p_hRes);
  }
  void EndSearching() override {
    m_aCalls.push_back("End");
    CalculateChecksumAction::EndSearching();
  }
  bool ProcessDirectory(const char16_t* p_strPath, const Quillet::_WIN32_FIND_DATA_EXW* p_pData,
                        uint32_t p_ulRootId) override {
    m_aCalls.push_back("Directory " + U8(p_strPath) + " " + U8(p_pData->cFileName) + " " + std::to_string(p_ulRootId));
    return CalculateChecksumAction::ProcessDirectory(p_strPath, p_pData, p_ulRootId);
  }
  bool ProcessFile(const char16_t* p_strPath, Quillet::ChecksumCalculator* p_pccCalculator, uint32_t* p_aulHash,
                   const Quillet::_WIN32_FIND_DATA_EXW* p_pData, uint32_t p_ulRootId,
                   const Quillet::DirectoryHandle* p_pDirectory) override {
    m_aCalls.push_back("File " + U8(p_strPath) + " " + U8(p_pData->cFileName) + " " + std::to_string(p_ulRootId));
    return CalculateChecksumAction::ProcessFile(p_strPath, p_pccCalculator, p_aulHash, p_pData, p_ulRootId,
                                                p_pDirectory);
  }
  void Finalize(const char16_t* p_strPath, uint32_t p_ulRootId) override {
    m_aCalls.push_back("Finalize " + U8(p_strPath) + " " + std::to_string(p_ulRootId));
  }

  std::vector<std::string> m_aCalls;
};

inline std::vector<uint32_t> Md5Words(const std::string& p_strContent) {
  Quillet::CHashMD5 md5;
  md5.BeginData();
  md5.ProcessData(p_strContent.data(), static_cast<uint32_t>(p_strContent.size()));
  md5.EndData();
  return {md5.m_aulState[0], md5.m_aulState[1], md5.m_aulState[2], md5.m_aulState[3]};
}

inline std::vector<uint32_t> Words(const Quillet::Directory::stcItem& p_item) {
  return {p_item.aulHash[0], p_item.aulHash[1], p_item.aulHash[2], p_item.aulHash[3]};
}

inline std::vector<uint32_t> Words(const Quillet::Entry& p_entry) {
  return {p_entry.aulWords[0], p_entry.aulWords[1], p_entry.aulWords[2], p_entry.aulWords[3]};
}

// The entries of a level of an md5 scan in either form (a scan packs each level as the
// walk leaves it).
inline std::vector<Quillet::Entry> Md5Entries(const Quillet::Directory* p_pDirectory) {
  return HeldEntries(p_pDirectory, u'm');
}

// The names of a level in either form (a scan without content packs each level as it
// leaves it).
inline std::vector<std::string> Names(const Quillet::Directory* p_pDirectory) {
  std::vector<std::string> names;
  for (const Quillet::Entry& entry : HeldEntries(p_pDirectory, u'n')) names.push_back(U8(entry.pName));
  return names;
}

// A scan of one kind with a recording host and action.
struct RecordedScan {
  explicit RecordedScan(char16_t p_cKind = u'm', bool p_bHidden = false, bool p_bSystem = false) : calculator(p_cKind) {
    state.m_cType = p_cKind;
    state.Process(p_bHidden, p_bSystem, &action, &calculator);
  }
  bool AddDirectory(const std::string& p_strPath) { return state.AddDirectory(U16(p_strPath).c_str()); }
  bool AddFile(const std::string& p_strPath) { return state.AddFile(U16(p_strPath).c_str()); }
  Quillet::Directory* Root(uint32_t p_n = 0) { return state.m_aCheckItems[p_n].pDirectory; }

  RecordingHost host;
  RecordingAction action{host};
  Quillet::ChecksumCalculator calculator;
  Quillet::State state;
};

}  // namespace QuilletTest
