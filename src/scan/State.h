// A snapshot in memory: the record arena, the roots in the order they were added
// (a root's index is its root id), each root's Directory tree and the checksum kind.
// The scan members (Process, AddFile, AddDirectory) fill it from the file system.
#pragma once

#include <cstdint>

#include "foundation/OArray.h"
#include "foundation/OString.h"
#include "platform/WinTypes.h"
#include "scan/Directory.h"
#include "scan/ODirectoryParserMemory.h"

namespace Quillet {

class Action;
class ChecksumCalculator;
class ExcludeFilter;

class State {
 public:
  struct stcCheckItem {
    stcCheckItem() = default;
    stcCheckItem(const stcCheckItem& p_item)
        : bDirectory(p_item.bDirectory), strRootPath(p_item.strRootPath), pDirectory(p_item.pDirectory) {}
    stcCheckItem& operator=(const stcCheckItem&) = delete;

    uint8_t bDirectory = 0;
    OString<char16_t> strRootPath;
    Directory* pDirectory = nullptr;  // owned by the State, not by the element
  };

  State();
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State();

  // The scan: Process prepares the filter, action and calculator; each add walks one
  // root at once. Both adds return false when the walk failed or was stopped.
  // p_nWorkers is the scan's worker count, the calculator's too: with more than one,
  // that many threads open and list directories ahead of the walk.
  void Process(bool p_bHidden, bool p_bSystem, Action* p_pAction, ChecksumCalculator* p_pccCalculator,
               uint32_t p_nWorkers = 1);
  bool AddFile(const char16_t* p_strPath);
  bool AddDirectory(const char16_t* p_strPath);

  // Appends a root that owns p_pDirectory; on failure deletes p_pDirectory and rethrows.
  void AppendRoot(uint8_t p_bDirectory, const OString<char16_t>& p_strRootPath, Directory* p_pDirectory);

  // Native memory held by the snapshot, for the host's memory accounting.
  uint64_t GetMemoryUsage() const;

  ODirectoryParserMemory<_WIN32_FIND_DATA_EXW> m_Memory;
  OArray<stcCheckItem> m_aCheckItems;
  char16_t m_cType = 0;
  uint32_t m_ulFlags = 0;
  uint32_t m_nWorkers = 1;
  Action* m_pAction = nullptr;
  ChecksumCalculator* m_pccCalculator = nullptr;
  // Borrowed for the scan like the action, both optional: an earlier snapshot whose
  // checksums are reused for files that evidently did not change (ReferenceLevel), and
  // the entries to leave out.
  const State* m_pReference = nullptr;
  const ExcludeFilter* m_pExclude = nullptr;
  uint64_t m_ullEntries = 0;  // entries of all levels of all roots

 private:
  bool ProcessDirectory(const OString<char16_t>* p_strBasePath, const char16_t* p_strPath, Directory* p_pDirectory);
};

static_assert(sizeof(State::stcCheckItem) == 24);

}  // namespace Quillet
