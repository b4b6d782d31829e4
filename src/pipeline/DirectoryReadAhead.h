// Opens and lists directories ahead of the walk on worker threads, so that the walk,
// when it enters a subdirectory, finds it open and its entries recorded.
//
// The read-ahead keeps a tree of jobs that mirrors the part of the walk still to come.
// When the walk has read a level and goes into it (EnterLevel), the level's
// subdirectories that the walk will enter become jobs. A worker opens a job's
// directory relative to its parent's and records its listing (DirectoryListing); from
// that listing it also finds the job's own subdirectories that the walk will enter
// (the enumerator's filter flags and the exclude filter decide, as for the walk; links
// and junctions are never entered) and makes them jobs in turn, so the workers run
// ahead of the walk by more than one level. Workers start the jobs of the level that
// became one last first, in entry order: the walk is depth first, so that is about the
// order in which it needs them.
//
// When the walk enters a subdirectory it takes its job by name (Take): a recorded one
// it gets with its open directory, one that a worker runs it waits for (where the
// scan only lists, it runs jobs nobody started meanwhile), and one that nobody
// started, or that a worker could not open or record, it reads itself; so it never
// waits for work nobody does, and a failure to open comes out of the walk's own
// attempt. A recorded listing replays the entries and the status that ended it at the
// same place, so the walk's outcome is the same either way. LeaveLevel drops what is
// left of a level the walk is done with.
//
// Bounds: no job starts while the recorded entries not yet taken reach
// kMaxAheadEntries or their bytes kMaxAheadBytes, or while kMaxOpen directories are
// held open for jobs (running, recorded and not yet taken, or kept to open the
// subdirectories of a level); an open that finds no descriptor free halves that
// bound for the rest of the walk. One listing may hold at most kMaxAheadBytes /
// (workers + 1) bytes (the walk lists too when it helps): a directory whose entries
// take more, a folder of a million entries or of names of 32,767 units, is given up
// and left to the walk, which lists it as it would without the read-ahead. So the
// listings held ahead stay within 3 * kMaxAheadBytes (48 MiB) whatever the tree:
// those recorded and not yet taken reach kMaxAheadBytes before the bound holds, plus
// one listing per lister being recorded; and the spares kept for reuse, one per
// lister at most, each no larger than a listing may grow. Of the walk's own levels only the kOpenLevels innermost
// keep their directory here; the jobs of an older level that no worker started by
// then are left to the walk.
//
// Once the walk finds no descriptor free (GiveWay), the read-ahead lets go of every
// directory it holds, leaves the jobs nobody started to the walk and starts none any
// more; the jobs running then stop listing, are left to the walk as well, and GiveWay
// returns once they have ended and closed what they opened.
//
// Workers never call the host: the walking thread polls it for a stop while it waits.
// The destructor stops the workers (one inside a directory notices between its
// entries), joins them and releases every job; the walk of a root owns one read-ahead,
// so all of it is gone when the walk returns. EnterLevel, LeaveLevel, Take and
// Recycle are called by the walking thread only.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/DirectoryListing.h"
#include "pipeline/LevelEntries.h"
#include "platform/Directories.h"
#include "platform/WinTypes.h"

namespace Quillet {

class ExcludeFilter;

class DirectoryReadAhead {
 public:
  static constexpr uint32_t kMaxAheadEntries = 65536;
  // An entry listed ahead takes 96 bytes and its name: at two workers one listing may
  // hold some 40,000 entries of short names, as many folders have (a man1 of 18,000
  // pages among them). A listing given up is read again by the walk, on its own
  // thread, so a bound that large folders pass costs the scan what it saved.
  static constexpr size_t kMaxAheadBytes = 16u << 20;
  static constexpr uint32_t kMaxOpen = 256;
  static constexpr uint32_t kMaxWorkers = 64;

  // p_nWorkers threads (at most kMaxWorkers), started with the first level that has a
  // job. p_ulFlags are the walk's enumerator flags and p_pExclude its exclude filter
  // (may be null); the filter must outlive the read-ahead. With p_bWalkHelps, a walk
  // that would wait for a worker lists a directory no worker has started instead: for
  // scans that only list, where the workers' listing is all the work there is; a walk
  // that feeds file workers keeps to its own part.
  DirectoryReadAhead(uint32_t p_nWorkers, uint32_t p_ulFlags, const ExcludeFilter* p_pExclude, bool p_bWalkHelps);
  ~DirectoryReadAhead();
  DirectoryReadAhead(const DirectoryReadAhead&) = delete;
  DirectoryReadAhead& operator=(const DirectoryReadAhead&) = delete;

  // The walk has read a level, the root or the subdirectory it took last, and goes into
  // it: p_directory is the level's open directory and p_entries its complete and
  // sorted entries, whose records stay in place while the read-ahead lives.
  void EnterLevel(const DirectoryHandle& p_directory, LevelEntries p_entries);
  // The walk is done with its innermost level. What is left of it is released by the
  // next call that needs the lock.
  void LeaveLevel();
  // From the root's first level on: a directory on another file system than p_ullId
  // (GetFileSystemIdW) is not listed ahead; the walk, which does not enter it, is told
  // to read it itself.
  void KeepToFileSystem(uint64_t p_ullId) {
    m_bOneFileSystem = true;
    m_ullFileSystem = p_ullId;
  }
  // The walk found no descriptor free: see above.
  void GiveWay();

  enum class Taken {
    Walk,     // the walk opens and reads the directory itself
    Read,     // the directory is open and its listing recorded
    Stopped,  // the host asked to stop while the walk waited
  };
  // The job of the subdirectory p_strName of the innermost level, which the walk
  // enters next. A listing in *p_pListing is one the walk has replayed, given back for
  // a worker to record another in. With Read, *p_pDirectory holds the open directory
  // and *p_pListing its entries. p_stopping is asked while the walk waits for a worker.
  Taken Take(const char16_t* p_strName, const std::function<bool()>& p_stopping, DirectoryHandle* p_pDirectory,
             std::unique_ptr<DirectoryListing>* p_pListing);

 private:
  enum class JobState : uint8_t { Waiting, Running, Recorded, Failed, Taken };
  struct Job {
    Job* pParent = nullptr;
    uint32_t nIndex = 0;  // in the parent's aChildren
    std::u16string strName;
    JobState state = JobState::Waiting;
    bool bOrphaned = false;  // released while a worker ran it
    bool bChildrenKnown = false;
    // Open while recorded and not yet taken, or while subdirectories wait to start.
    DirectoryHandle directory;
    std::unique_ptr<DirectoryListing> pListing;
    // The subdirectories the walk will enter, in entry order; null once released.
    std::vector<std::unique_ptr<Job>> aChildren;
    uint32_t nNextStart = 0;  // children before it are not waiting
    uint32_t nNextTake = 0;   // the child the walk most likely takes next
    uint32_t nWaiting = 0;    // children waiting to start
    uint64_t ullLevel = 0;    // its key in m_aLevels while children wait
  };
  using Children = std::vector<std::unique_ptr<Job>>;
  // What is let go of under the lock and released once it is open again.
  struct Released {
    std::vector<DirectoryHandle> aDirectories;
    std::vector<std::unique_ptr<Job>> aJobs;
  };

  static Children ChildrenOf(LevelEntries p_entries);
  Children ChildrenOf(const DirectoryListing& p_listing, const std::u16string& p_strRelative) const;
  void Adopt(Job& p_job, Children p_aChildren);
  void DropDirectory(Job& p_job, Released* p_pReleased);
  void Withdraw(Job& p_job, Released* p_pReleased);
  void Release(std::unique_ptr<Job> p_pJob, Released* p_pReleased);
  std::u16string RelativePathOf(const Job& p_job) const;
  void ReleaseLeft(Released* p_pReleased);
  Job* JobToStart(DirectoryHandle* p_pParent);
  bool RunJob(std::unique_lock<std::mutex>& p_lock, DirectoryReader& p_reader,
              const std::function<bool()>* p_pStopping);
  void EndJob(const Job* p_pJob);
  void KeepSpare(std::unique_ptr<DirectoryListing> p_pListing);
  bool Full() const;
  void WorkerLoop();

  const uint32_t m_nWorkers;
  const uint32_t m_ulFlags;
  const ExcludeFilter* const m_pExclude;
  const bool m_bWalkHelps;
  const size_t m_nListingBytes;  // the most one listing holds
  bool m_bOneFileSystem = false;
  uint64_t m_ullFileSystem = 0;

  mutable std::mutex m_mutex;
  std::condition_variable m_workAvailable;
  std::condition_variable m_jobDone;
  std::unique_ptr<Job> m_pRoot;
  // The walking thread's own: its levels, innermost last; the levels it left and the
  // read-ahead has yet to release; the job taken last, which the walk enters next.
  std::vector<Job*> m_aPath;
  std::vector<Job*> m_aLeft;
  Job* m_pEntering = nullptr;
  bool m_bEnteringRead = false;
  // Jobs with children waiting to start, by the order in which they became levels.
  std::map<uint64_t, Job*> m_aLevels;
  uint64_t m_ullLevels = 0;
  const Job* m_pWaitJob = nullptr;  // the job the walk waits for
  std::vector<std::unique_ptr<Job>> m_aOrphans;  // released while running
  uint32_t m_nOpen = 0;
  uint32_t m_nMaxOpen = kMaxOpen;
  uint32_t m_nAheadEntries = 0;
  size_t m_nAheadBytes = 0;
  uint32_t m_nIdle = 0;  // workers waiting for a job
  uint32_t m_nRunning = 0;  // jobs started and not yet ended
  std::vector<std::unique_ptr<DirectoryListing>> m_aSpare;
  // The walking thread's reader for the directories it lists while it would wait.
  std::unique_ptr<DirectoryReader> m_pWalkReader;
  bool m_bShutdown = false;
  bool m_bGaveWay = false;
  std::atomic<bool> m_bCancel{false};
  std::vector<std::thread> m_aThreads;
};

}  // namespace Quillet
