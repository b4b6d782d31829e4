// What a scan reports as it walks: Action turns the search events into progress
// records and error lines on the host; derived actions handle the entries.
// CalculateChecksumAction shows each entry and has the calculator fill its checksum.
// All progress records have activity id 1 and the action's address as source id.
#pragma once

#include <cstdint>

#include "foundation/OString.h"
#include "platform/Host.h"
#include "platform/WinTypes.h"

namespace Quillet {

class ChecksumCalculator;
class DirectoryHandle;

class Action {
 public:
  explicit Action(Host& p_pConsole) : m_pConsole(p_pConsole) {}
  virtual ~Action() = default;
  Action(const Action&) = delete;
  Action& operator=(const Action&) = delete;

  // p_strPath is the full path of the directory level.
  virtual void SearchingOf(const char16_t* p_strPath);
  virtual void SearchingOfFailed(const char16_t* p_strPath, HRESULT p_hRes);
  virtual void EndSearching() {}
  // p_strPath is the full path of the entry's level (the root's path for an entry of
  // the root); the entry's full path is that, the separator, and its name. ProcessFile
  // gets the open directory of the entry's level as well (null for a file root),
  // through which the entry's content is read.
  virtual bool ProcessDirectory(const char16_t* p_strPath, const _WIN32_FIND_DATA_EXW* p_pData,
                                uint32_t p_ulRootId) = 0;
  virtual bool ProcessFile(const char16_t* p_strPath, ChecksumCalculator* p_pccCalculator, uint32_t* p_aulHash,
                           const _WIN32_FIND_DATA_EXW* p_pData, uint32_t p_ulRootId,
                           const DirectoryHandle* p_pDirectory) = 0;
  virtual void Finalize(const char16_t* p_strPath, uint32_t p_ulRootId) = 0;

  // True once the user stopped the pipeline; the walk polls it between entries.
  bool IsStopping() { return m_pConsole.IsStopping(); }
  // Whether the file ProcessFile answered last could not be read and was passed over
  // (its words are no checksum); asking clears it.
  bool TakeNotRead() {
    const bool notRead = m_bNotRead;
    m_bNotRead = false;
    return notRead;
  }

 protected:
  void WriteProgress(const char16_t* p_strActivity, const char16_t* p_strStatus, uint32_t p_nStatusLength);
  // Writes the line unless the host already answered stop.
  void WriteErrorLine(const OString<char16_t>& p_strText, const ErrorSubject& p_subject);

  Host& m_pConsole;
  bool m_bNotRead = false;
};

class CalculateChecksumAction : public Action {
 public:
  explicit CalculateChecksumAction(Host& p_pConsole) : Action(p_pConsole) {}

  bool ProcessDirectory(const char16_t* p_strPath, const _WIN32_FIND_DATA_EXW* p_pData,
                        uint32_t p_ulRootId) override;
  bool ProcessFile(const char16_t* p_strPath, ChecksumCalculator* p_pccCalculator, uint32_t* p_aulHash,
                   const _WIN32_FIND_DATA_EXW* p_pData, uint32_t p_ulRootId,
                   const DirectoryHandle* p_pDirectory) override;
  void Finalize(const char16_t*, uint32_t) override {}

  // A file that cannot be read is reported with the system's status and passed over
  // (ProcessFile answers true, TakeNotRead tells it) instead of ending the walk.
  bool m_bSkipUnreadable = false;

 private:
  // The full path of the entry being processed; grows as needed and is reused.
  OStringEx<char16_t> m_strBuffer;
};

}  // namespace Quillet
