// What works ahead of one root's walk on worker threads, behind one face.
//
// The walk tells it when it has read a level and goes into it (EnterLevel), asks it
// for each subdirectory it enters next (TakeDirectory), and tells it when it is done
// with a level (LeaveLevel). Behind it two helpers follow their own protocols: the
// read-ahead opens and lists the directories the walk will enter (DirectoryReadAhead),
// and the file pipeline reads and hashes the files the walk marks (ScanPipeline), whose
// results the checksum calculator takes entry by entry. Either may be absent; the walk
// then does that work itself, and the outcome is the same.
//
// When the walk finds no descriptor free, both give way (GiveWay, called through the
// DescriptorYieldScope the walk sets up): they let go of what they hold and leave the
// rest of the work to the walk, and GiveWay returns once they hold nothing and open
// nothing any more, so a scan succeeds at any worker count wherever it succeeds with
// one.
//
// Once the walk of the root ends, whichever way, the destructor stops the read-ahead
// and drops what the pipeline still holds, so the levels may be released after it.
// All calls come from the walking thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/DirectoryListing.h"
#include "pipeline/DirectoryReadAhead.h"
#include "pipeline/LevelEntries.h"
#include "platform/DescriptorLimit.h"
#include "platform/Directories.h"

namespace Quillet {

class ExcludeFilter;
class ScanPipeline;

class WalkAhead final : public DescriptorYield {
 public:
  // With p_nWorkers above 1, that many threads list directories ahead, under the walk's
  // enumerator flags p_ulFlags and exclude filter p_pExclude (may be null; it must
  // outlive this). p_pFiles is the file pipeline (may be null); without one the scan
  // only lists, and a walk that would wait for a listing lists a directory itself.
  // p_stopping asks the host for a stop while the helpers give way.
  WalkAhead(uint32_t p_nWorkers, uint32_t p_ulFlags, const ExcludeFilter* p_pExclude, ScanPipeline* p_pFiles,
            bool p_bListsOnly, std::function<bool()> p_stopping);
  ~WalkAhead();
  WalkAhead(const WalkAhead&) = delete;
  WalkAhead& operator=(const WalkAhead&) = delete;

  // Whether EnterLevel wants to know which files to read.
  bool ReadsFiles() const { return m_pFiles != nullptr; }

  // The walk has read a level and goes into it: p_directory is its open directory,
  // p_entries its complete and sorted entries, which stay in place until the walk of
  // the root ends. p_aRead marks the files the pipeline is to read, one flag per entry
  // (only when ReadsFiles).
  void EnterLevel(const DirectoryHandle& p_directory, LevelEntries p_entries, std::vector<uint8_t> p_aRead = {});
  // The walk is done with its innermost level.
  void LeaveLevel();
  // The walk keeps to the file system p_ullId (GetFileSystemIdW of its root); told
  // before the root's level is entered.
  void KeepToFileSystem(uint64_t p_ullId);

  using Taken = DirectoryReadAhead::Taken;
  // The subdirectory p_strName of the innermost level, which the walk enters next.
  // Read: *p_pDirectory holds it open and GetListing() its recorded entries, for the
  // walk to replay. Walk: the walk opens and reads it itself. Stopped: p_stopping
  // answered true while the walk waited.
  Taken TakeDirectory(const char16_t* p_strName, const std::function<bool()>& p_stopping,
                      DirectoryHandle* p_pDirectory);
  // The listing TakeDirectory answered Read with last; valid until the next call.
  const DirectoryListing& GetListing() const { return *m_pListing; }

  void GiveWay() override;

 private:
  std::unique_ptr<DirectoryReadAhead> m_pReadAhead;
  ScanPipeline* const m_pFiles;
  const std::function<bool()> m_stopping;
  // The listing the walk replays last; the read-ahead takes it back for reuse.
  std::unique_ptr<DirectoryListing> m_pListing;
};

}  // namespace Quillet
