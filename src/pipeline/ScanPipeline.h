// Reads and hashes ahead of the walk on worker threads, and hands the results back to
// the walking thread strictly in entry order.
//
// The walk passes each directory level once it is enumerated and sorted (AddLevel).
// Its file entries become jobs in entry order. Workers start the jobs of the level
// added last first: the walk is depth first, so that is the order in which it needs
// them. The walking thread takes each result in entry order (Take), waiting if a
// worker still runs the job; a job that no worker has started yet it runs itself, so it
// never waits for work nobody does. A failure or an exception of a job is its result
// and comes out where the entry does.
//
// Workers open an entry relative to its level's directory, of which each level keeps a
// copy; only the kOpenLevels levels added last keep theirs, and the files of an older
// level that no worker started by then are left to the walking thread.
//
// Descriptors: a worker whose open finds none free while it holds no file of its own
// leaves the job to the walking thread (LeaveToWalk) rather than wait; and once the
// walking thread itself finds none (GiveWay), the levels let their directories go, no
// job starts any more, the workers open no file any more and leave the jobs they hold
// unopened to the walk, read the files they have open to their end, and end, releasing
// what they hold; GiveWay returns once they all have, and the walk reads the rest as
// one worker would.
//
// Bounds: at most kMaxAhead jobs started and not yet taken; worker buffers sized so that
// buffers and results together stay within kMaxInFlightBytes. The count bounds bytes as
// well, since nothing queued grows with a file's name or size: a result (Slot) is a
// fixed ~48 bytes, so the window holds at most kMaxAhead * sizeof(Slot) (768 KiB) and
// is taken out of the budget first; a job (stcJob) is a directory handle and three
// pointers, the name staying in the walk's record, and a worker holds at most its two
// batches of BatchReader::kMaxFiles jobs, their content within its own buffer bytes
// and the names a batch converts each below PATH_MAX. What a level keeps beside the
// walk's records is one flag per entry, and only the levels on the walk's path. Workers never call the
// host: the walking thread polls it for a stop while it waits and then cancels, which
// workers notice between chunks of a file.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "hash/DigestWords.h"
#include "pipeline/LevelEntries.h"
#include "pipeline/Limits.h"
#include "platform/Directories.h"
#include "platform/Host.h"
#include "platform/WinTypes.h"

namespace Quillet {

class ScanPipeline {
 public:
  static constexpr uint64_t kMaxInFlightBytes = 64ull << 20;
  static constexpr uint32_t kMaxAhead = 16384;
  static constexpr uint32_t kMaxWorkers = 256;
  // What one worker may hold in buffers.
  static constexpr size_t kMinWorkerBytes = 64 << 10;
  static constexpr size_t kMaxWorkerBytes = 16 << 20;
  // A waiting walk wakes once this many results in a row are ready, not for each one.
  static constexpr uint32_t kWakeRun = 16;

  // One file entry handed to a worker: its record and its level's directory, which
  // the worker opens the entry in (by the last component of the record's name).
  struct stcJob {
    DirectoryHandle directory;
    const _WIN32_FIND_DATA_EXW* pData = nullptr;
    void* pLevel = nullptr;  // the pipeline's own
    void* pSlot = nullptr;
  };

  // What a worker thread runs: it takes jobs with NextJob, as many at a time as it
  // likes, and hands each back with FinishJob, in any order. It returns once NextJob
  // with p_bWait answers false and it holds no job. Whenever Cancelled() is true the
  // results are no longer wanted: it should hand its jobs back soon, failed.
  class Worker {
   public:
    virtual ~Worker() = default;
    virtual void Work(ScanPipeline& p_pipeline) = 0;
  };
  // Makes a worker that may hold p_nBytes of buffers.
  using WorkerFactory = std::function<std::unique_ptr<Worker>(size_t p_nBytes)>;

  // p_nWorkers threads (at most kMaxWorkers), started with the first level.
  // p_ullReserved: bytes the walking thread itself holds for the same work (its own
  // buffer), counted against the bound.
  ScanPipeline(uint32_t p_nWorkers, uint64_t p_ullReserved, WorkerFactory p_factory);
  ~ScanPipeline();
  ScanPipeline(const ScanPipeline&) = delete;
  ScanPipeline& operator=(const ScanPipeline&) = delete;

  // The entries of p_entries, a complete and sorted level whose directory is
  // p_directory, that p_aRead marks (one flag per entry) become jobs, and the walk takes
  // exactly these. The level and its records must stay in place until Clear.
  void AddLevel(const DirectoryHandle& p_directory, LevelEntries p_entries, std::vector<uint8_t> p_aRead);

  // The result of the entry p_pData, which is the next file entry in entry order.
  // Returns false when the caller is to compute it itself (nobody started it, or the
  // entry is not one the pipeline holds). Otherwise *p_pbOk is the job's outcome, and
  // on success p_aulHash holds the checksum; a stop from p_pHost while waiting gives
  // *p_pbOk = false and cancels the jobs in flight. A job's exception is rethrown.
  bool Take(const _WIN32_FIND_DATA_EXW* p_pData, uint32_t* p_aulHash, Host* p_pHost, bool* p_pbOk);

  // Drops every level and returns once no worker touches one any more. Called when a
  // walk ends, whichever way.
  void Clear();

  // For workers. The next job; without p_bWait false at once when there is none, with
  // it false only when the pipeline ends.
  bool NextJob(stcJob* p_pJob, bool p_bWait);
  // Up to p_nMax next jobs at once, the same way (the first one waits when p_bWait):
  // a fair share of what the level offers, so that the other workers get work too.
  // Returns how many it took. It stops early once p_nMaxLong of them are files longer
  // than p_ullLongBytes: a worker takes no more long files than it can start.
  size_t NextJobs(stcJob* p_aJobs, size_t p_nMax, bool p_bWait, size_t p_nMaxLong = SIZE_MAX,
                  uint64_t p_ullLongBytes = UINT64_MAX);
  // Hands a job back with its outcome: on success p_aulHash holds the checksum words.
  void FinishJob(stcJob& p_job, bool p_bOk, const uint32_t* p_aulHash, std::exception_ptr p_pError = nullptr);
  // Hands a job back unread for the walking thread to compute itself: the worker found
  // no descriptor free to open the entry with, or the pipeline has given way.
  void LeaveToWalk(stcJob& p_job);
  // Once true, a worker opens no file any more: it leaves the jobs it has not opened
  // to the walk (LeaveToWalk).
  bool HasGivenWay() const { return m_bGaveWay.load(std::memory_order_acquire); }

  // For the walking thread, once it finds no descriptor free: see above. Returns once
  // every worker has ended, holding nothing; for the rest of the pipeline's life the
  // walk reads every file. p_stopping (may be empty) is asked while it waits.
  void GiveWay(const std::function<bool()>& p_stopping);
  const std::atomic<bool>& Cancelled() const { return m_bCancel; }

  // Worker threads running now, and the most bytes in flight so far.
  uint32_t GetRunningWorkers() const;
  uint64_t GetPeakInFlightBytes() const;
  size_t GetWorkerBytes() const { return m_nWorkerBytes; }

 private:
  struct Slot {
    explicit Slot(uint32_t p_nIndex) : nIndex(p_nIndex) {}
    uint32_t nIndex;
    bool bDone = false;
    bool bOk = false;
    bool bToWalk = false;  // left to the walking thread
    uint32_t aulHash[kMaxDigestWords] = {};
    std::exception_ptr pError;
  };
  struct Level {
    DirectoryHandle directory;  // closed once the level has given it up
    std::vector<uint8_t> aRead;  // the entries that are jobs
    LevelEntries entries;
    uint32_t nCount = 0;
    uint32_t nNextStart = 0;  // the next entry a worker may start, or nCount
    uint32_t nNextTake = 0;   // the next entry the walk takes, or nCount
    std::deque<Slot> aSlots;  // started and not yet taken, in entry order
  };

  uint32_t NextFile(const Level& p_level, uint32_t p_nIndex) const;
  Level* LevelToStart();
  bool RunDone(const Level& p_level) const;
  void WorkerLoop();
  void Account(int64_t p_llBytes);
  // Starts the next job of p_level, which LevelToStart chose, into p_pJob.
  void StartJob(Level& p_level, stcJob* p_pJob);

  const uint32_t m_nWorkers;
  const uint64_t m_ullReserved;
  const WorkerFactory m_factory;
  size_t m_nWorkerBytes;

  mutable std::mutex m_mutex;
  std::condition_variable m_workAvailable;
  std::condition_variable m_resultReady;
  std::condition_variable m_idle;
  std::vector<std::unique_ptr<Level>> m_aLevels;  // deepest last
  size_t m_nPickFrom = 0;                         // levels above it have nothing to start
  size_t m_nFirstOpen = 0;                        // levels below it have given up their directory
  uint32_t m_nAhead = 0;                          // started jobs not yet taken
  uint32_t m_nBusy = 0;                           // workers inside a job
  uint32_t m_nRunning = 0;                        // worker threads alive
  uint32_t m_nLive = 0;                           // worker threads started and not yet ended
  uint32_t m_nIdle = 0;                           // workers waiting for a job
  bool m_bWaitStart = false;                      // the walk waits for a worker to start
  const Level* m_pWaitLevel = nullptr;            // the level the walk waits in
  uint32_t m_nWaitRun = 0;                        // for this many of its first slots
  bool m_bShutdown = false;
  std::atomic<bool> m_bGaveWay{false};
  std::atomic<bool> m_bCancel{false};
  uint64_t m_ullBytes = 0;
  uint64_t m_ullPeak = 0;
  std::vector<std::thread> m_aThreads;
};

}  // namespace Quillet
