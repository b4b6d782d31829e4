#include "pipeline/ScanPipeline.h"

#include <chrono>
#include <cstring>

#include "pipeline/WorkerThreads.h"

namespace Quillet {

namespace {

// How long a walk gives woken workers to start the file it needs next.
constexpr std::chrono::milliseconds kStartWait(2);

}  // namespace

ScanPipeline::ScanPipeline(uint32_t p_nWorkers, uint64_t p_ullReserved, WorkerFactory p_factory)
    : m_nWorkers(ClampWorkers(p_nWorkers, kMaxWorkers)),
      m_ullReserved(p_ullReserved),
      m_factory(std::move(p_factory)) {
  // The results window takes its share first; the workers split the rest. A result
  // grows with nothing (see the bounds in the header).
  static_assert(sizeof(Slot) <= 48, "a result is a few fixed words");
  const uint64_t results = static_cast<uint64_t>(kMaxAhead) * sizeof(Slot);
  const uint64_t budget = kMaxInFlightBytes - results - m_ullReserved;
  uint64_t bytes = budget / m_nWorkers;
  bytes -= bytes % kMinWorkerBytes;
  m_nWorkerBytes = static_cast<size_t>(
      bytes < kMinWorkerBytes ? kMinWorkerBytes : (bytes > kMaxWorkerBytes ? kMaxWorkerBytes : bytes));
  m_ullBytes = m_ullReserved;
  m_ullPeak = m_ullReserved;
}

ScanPipeline::~ScanPipeline() {
  StopWorkerThreads(m_aThreads, m_mutex, m_workAvailable, [this] {
    m_bShutdown = true;
    m_bCancel = true;
  });
}

uint32_t ScanPipeline::NextFile(const Level& p_level, uint32_t p_nIndex) const {
  while (p_nIndex < p_level.nCount && p_level.aRead[p_nIndex] == 0) ++p_nIndex;
  return p_nIndex;
}

bool ScanPipeline::RunDone(const Level& p_level) const {
  for (uint32_t k = 0; k < m_nWaitRun && k < p_level.aSlots.size(); ++k)
    if (!p_level.aSlots[k].bDone) return false;
  return true;
}

void ScanPipeline::Account(int64_t p_llBytes) {
  m_ullBytes += static_cast<uint64_t>(p_llBytes);
  if (m_ullBytes > m_ullPeak) m_ullPeak = m_ullBytes;
}

void ScanPipeline::AddLevel(const DirectoryHandle& p_directory, LevelEntries p_entries, std::vector<uint8_t> p_aRead) {
  auto level = std::make_unique<Level>();
  level->entries = p_entries;
  level->nCount = p_entries.GetCount();
  level->aRead = std::move(p_aRead);
  if (level->aRead.size() != level->nCount) return;
  level->nNextStart = NextFile(*level, 0);
  level->nNextTake = level->nNextStart;
  if (level->nNextStart == level->nCount || !p_directory.IsOpen()) return;
  level->directory = p_directory;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Having given way, the pipeline keeps no directory: the walk reads the level.
    if (m_bGaveWay) return;
    if (m_aThreads.empty()) {
      StartWorkerThreads(m_aThreads, m_nWorkers, [this] { WorkerLoop(); });
      m_nLive = static_cast<uint32_t>(m_aThreads.size());
    }
    m_aLevels.push_back(std::move(level));
    m_nPickFrom = m_aLevels.size() - 1;
    // Workers copy a level's directory when they start a job in it, so an older level
    // may let its copy go at any time; its remaining files go to the walking thread.
    for (; m_aLevels.size() - m_nFirstOpen > kOpenLevels; ++m_nFirstOpen) m_aLevels[m_nFirstOpen]->directory.Close();
  }
  m_workAvailable.notify_all();
}

bool ScanPipeline::Take(const _WIN32_FIND_DATA_EXW* p_pData, uint32_t* p_aulHash, Host* p_pHost, bool* p_pbOk) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // Levels the walk has finished lie on top of the one it is in.
  while (!m_aLevels.empty() && m_aLevels.back()->nNextTake >= m_aLevels.back()->nCount) {
    m_aLevels.pop_back();
    if (m_nPickFrom >= m_aLevels.size()) m_nPickFrom = m_aLevels.empty() ? 0 : m_aLevels.size() - 1;
    if (m_nFirstOpen > m_aLevels.size()) m_nFirstOpen = m_aLevels.size();
  }
  if (m_aLevels.empty()) return false;
  Level& level = *m_aLevels.back();
  const uint32_t index = level.nNextTake;
  if (level.entries[index] != p_pData) return false;
  level.nNextTake = NextFile(level, index + 1);
  if ((level.aSlots.empty() || level.aSlots.front().nIndex != index) && m_nIdle != 0 && level.nNextStart == index &&
      level.directory.IsOpen() && !m_bCancel && m_nAhead < kMaxAhead) {
    // Workers that wait for work have been woken for this level: give them the moment
    // they take to start rather than read the file here, one by one and the slow way.
    m_bWaitStart = true;
    m_resultReady.wait_for(lock, kStartWait, [&level, index] {
      return !level.aSlots.empty() && level.aSlots.front().nIndex == index;
    });
    m_bWaitStart = false;
  }
  if (level.aSlots.empty() || level.aSlots.front().nIndex != index) {
    // Nobody started it: the walk runs it itself.
    level.nNextStart = level.nNextTake;
    return false;
  }
  Slot& slot = level.aSlots.front();
  if (!slot.bDone) {
    // Wait for a run of results rather than each one: a wake costs more than a small
    // file takes to hash.
    m_pWaitLevel = &level;
    m_nWaitRun = level.aSlots.size() < kWakeRun ? static_cast<uint32_t>(level.aSlots.size()) : kWakeRun;
    while (!RunDone(level)) {
      if (m_resultReady.wait_for(lock, kStopPoll, [this, &level] { return RunDone(level); })) break;
      if (p_pHost == nullptr) continue;
      lock.unlock();
      bool stopping = p_pHost->IsStopping();
      lock.lock();
      if (stopping) {
        m_pWaitLevel = nullptr;
        m_bCancel = true;
        *p_pbOk = false;
        return true;
      }
      // A run that is still not done holds a long file: take results one by one from
      // now on, so the entries before it are reported while it is being hashed.
      m_nWaitRun = 1;
    }
    m_pWaitLevel = nullptr;
  }
  const bool toWalk = slot.bToWalk;
  std::exception_ptr error = slot.pError;
  *p_pbOk = slot.bOk;
  if (slot.bOk) {
    std::memcpy(p_aulHash, slot.aulHash, sizeof slot.aulHash);
  }
  level.aSlots.pop_front();
  Account(-static_cast<int64_t>(sizeof(Slot)));
  // Only a full window held workers back; otherwise nobody waits for this.
  const bool wasFull = m_nAhead-- >= kMaxAhead;
  lock.unlock();
  if (wasFull) m_workAvailable.notify_one();
  if (error) std::rethrow_exception(error);
  return !toWalk;
}

void ScanPipeline::Clear() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_bCancel = true;
  m_workAvailable.notify_all();
  m_idle.wait(lock, [this] { return m_nBusy == 0; });
  for (const auto& level : m_aLevels) Account(-static_cast<int64_t>(level->aSlots.size() * sizeof(Slot)));
  m_aLevels.clear();
  m_pWaitLevel = nullptr;
  m_nPickFrom = 0;
  m_nFirstOpen = 0;
  m_nAhead = 0;
  m_bCancel = false;
}

uint32_t ScanPipeline::GetRunningWorkers() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_nRunning;
}

uint64_t ScanPipeline::GetPeakInFlightBytes() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_ullPeak;
}

// The level a worker should start its next job in: the one added last that has a
// job nobody started and still keeps its directory; null when there is none or the
// window is full.
ScanPipeline::Level* ScanPipeline::LevelToStart() {
  if (m_bCancel || m_bGaveWay || m_nAhead >= kMaxAhead || m_aLevels.empty()) return nullptr;
  for (size_t k = m_nPickFrom < m_aLevels.size() ? m_nPickFrom : m_aLevels.size() - 1;; --k) {
    if (m_aLevels[k]->nNextStart < m_aLevels[k]->nCount && m_aLevels[k]->directory.IsOpen()) {
      m_nPickFrom = k;
      return m_aLevels[k].get();
    }
    if (k <= m_nFirstOpen) return nullptr;
  }
}

void ScanPipeline::StartJob(Level& p_level, stcJob* p_pJob) {
  const uint32_t index = p_level.nNextStart;
  p_level.nNextStart = NextFile(p_level, index + 1);
  Slot& slot = p_level.aSlots.emplace_back(index);
  Account(static_cast<int64_t>(sizeof(Slot)));
  ++m_nAhead;
  ++m_nBusy;
  p_pJob->directory = p_level.directory;
  p_pJob->pData = p_level.entries[index];
  p_pJob->pLevel = &p_level;
  p_pJob->pSlot = &slot;
}

bool ScanPipeline::NextJob(stcJob* p_pJob, bool p_bWait) { return NextJobs(p_pJob, 1, p_bWait) == 1; }

size_t ScanPipeline::NextJobs(stcJob* p_aJobs, size_t p_nMax, bool p_bWait, size_t p_nMaxLong,
                              uint64_t p_ullLongBytes) {
  std::unique_lock<std::mutex> lock(m_mutex);
  Level* level = LevelToStart();
  if (level == nullptr) {
    if (!p_bWait || p_nMax == 0) return 0;
    ++m_nIdle;
    m_workAvailable.wait(lock, [this, &level] {
      if (m_bShutdown || m_bGaveWay) return true;
      level = LevelToStart();
      return level != nullptr;
    });
    --m_nIdle;
    if (level == nullptr) return 0;
  }
  // The level's unstarted jobs shared with the workers that wait for work, at least a
  // few each; with none waiting this one takes what it may.
  constexpr size_t kMinShare = 8;
  size_t share = (level->nCount - level->nNextStart + m_nIdle) / (m_nIdle + 1);
  if (share < kMinShare) share = kMinShare;
  if (share > p_nMax) share = p_nMax;
  size_t taken = 0;
  size_t longFiles = 0;
  while (taken < share && level != nullptr) {
    StartJob(*level, &p_aJobs[taken]);
    if (FindDataSize(p_aJobs[taken++].pData) > p_ullLongBytes && ++longFiles >= p_nMaxLong) break;
    level = LevelToStart();
  }
  if (m_bWaitStart) m_resultReady.notify_one();
  return taken;
}

void ScanPipeline::FinishJob(stcJob& p_job, bool p_bOk, const uint32_t* p_aulHash, std::exception_ptr p_pError) {
  p_job.directory.Close();
  std::lock_guard<std::mutex> lock(m_mutex);
  Slot& slot = *static_cast<Slot*>(p_job.pSlot);
  const Level* level = static_cast<const Level*>(p_job.pLevel);
  slot.bOk = p_bOk && !m_bCancel;
  if (slot.bOk) {
    std::memcpy(slot.aulHash, p_aulHash, sizeof slot.aulHash);
  }
  slot.pError = std::move(p_pError);
  slot.bDone = true;
  p_job.pSlot = nullptr;
  p_job.pLevel = nullptr;
  --m_nBusy;
  if (m_pWaitLevel == level && RunDone(*level)) m_resultReady.notify_one();
  if (m_nBusy == 0) m_idle.notify_all();
}

void ScanPipeline::LeaveToWalk(stcJob& p_job) {
  static_cast<Slot*>(p_job.pSlot)->bToWalk = true;
  FinishJob(p_job, false, nullptr);
}

void ScanPipeline::GiveWay(const std::function<bool()>& p_stopping) {
  std::vector<DirectoryHandle> directories;
  std::unique_lock<std::mutex> lock(m_mutex);
  m_bGaveWay = true;
  for (; m_nFirstOpen < m_aLevels.size(); ++m_nFirstOpen)
    directories.push_back(std::move(m_aLevels[m_nFirstOpen]->directory));
  lock.unlock();
  m_workAvailable.notify_all();
  directories.clear();
  lock.lock();
  // The workers hand back what they have not opened, read the files they hold to
  // their end and end, closing their rings: only then is every descriptor they held
  // free. No worker waits for the walk, so this ends; a stop meanwhile cancels the
  // files still being read, as it does while the walk waits for a result.
  while (m_nLive != 0) {
    if (m_idle.wait_for(lock, kStopPoll, [this] { return m_nLive == 0; })) break;
    if (!p_stopping) continue;
    lock.unlock();
    const bool stopping = p_stopping();
    lock.lock();
    if (stopping) m_bCancel = true;
  }
}

void ScanPipeline::WorkerLoop() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_nRunning;
  }
  std::unique_ptr<Worker> worker;
  try {
    worker = m_factory(m_nWorkerBytes);
  } catch (...) {
    // Without its buffers this thread does nothing; the others and the walk go on.
  }
  if (worker != nullptr) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      Account(static_cast<int64_t>(m_nWorkerBytes));
    }
    worker->Work(*this);
    worker.reset();
    std::lock_guard<std::mutex> lock(m_mutex);
    Account(-static_cast<int64_t>(m_nWorkerBytes));
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  --m_nRunning;
  if (--m_nLive == 0) m_idle.notify_all();
}

}  // namespace Quillet
