/*
 * Passes the walk's calls on to two optional helpers: a directory read-ahead, made here only when
 * more than one worker is asked for, and a file pipeline the caller owns. Each call reaches
 * whichever helper exists.
 */
#include "pipeline/WalkAhead.h"

#include <utility>

#include "pipeline/ScanPipeline.h"

namespace Quillet {

WalkAhead::WalkAhead(uint32_t p_nWorkers, uint32_t p_ulFlags, const ExcludeFilter* p_pExclude,
                     ScanPipeline* p_pFiles, bool p_bListsOnly, std::function<bool()> p_stopping)
    : m_pFiles(p_pFiles), m_stopping(std::move(p_stopping)) {
  // With zero or one worker there is no read-ahead, and TakeDirectory answers Walk for every
  // subdirectory.
  if (p_nWorkers > 1) m_pReadAhead = std::make_unique<DirectoryReadAhead>(p_nWorkers, p_ulFlags, p_pExclude, p_bListsOnly);
}

WalkAhead::~WalkAhead() {
  // The read-ahead stops first; Clear then returns only once no worker touches a level, so the
  // walk may release its levels after this.
  m_pReadAhead.reset();
  if (m_pFiles != nullptr) m_pFiles->Clear();
}

void WalkAhead::EnterLevel(const DirectoryHandle& p_directory, LevelEntries p_entries, std::vector<uint8_t> p_aRead) {
  if (m_pReadAhead != nullptr) m_pReadAhead->EnterLevel(p_directory, p_entries);
  // The read-ahead hears of the level before the pipeline. The read flags are moved on, since only
  // the pipeline uses them.
  if (m_pFiles != nullptr) m_pFiles->AddLevel(p_directory, p_entries, std::move(p_aRead));
}

void WalkAhead::KeepToFileSystem(uint64_t p_ullId) {
  if (m_pReadAhead != nullptr) m_pReadAhead->KeepToFileSystem(p_ullId);
}

void WalkAhead::LeaveLevel() {
  if (m_pReadAhead != nullptr) m_pReadAhead->LeaveLevel();
}

void WalkAhead::GiveWay() {
  if (m_pReadAhead != nullptr) m_pReadAhead->GiveWay();
  // Both helpers hold nothing once these return, which is what DescriptorYield::GiveWay promises
  // its caller.
  if (m_pFiles != nullptr) m_pFiles->GiveWay(m_stopping);
}

WalkAhead::Taken WalkAhead::TakeDirectory(const char16_t* p_strName, const std::function<bool()>& p_stopping,
                                          DirectoryHandle* p_pDirectory) {
  if (m_pReadAhead == nullptr) return Taken::Walk;
  return m_pReadAhead->Take(p_strName, p_stopping, p_pDirectory, &m_pListing);
}

}  // namespace Quillet
