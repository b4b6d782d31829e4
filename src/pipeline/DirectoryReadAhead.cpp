#include "pipeline/DirectoryReadAhead.h"

#include <algorithm>
#include <chrono>

#include "foundation/ExcludeFilter.h"
#include "foundation/ODirectoryParser.h"
#include "foundation/OStringFunctions.h"
#include "foundation/Path.h"
#include "pipeline/Limits.h"
#include "pipeline/WorkerThreads.h"
#include "platform/DescriptorLimit.h"
#include "platform/PlatformConfig.h"
#include "platform/Threads.h"

namespace Quillet {

namespace {

// Spare listings larger than this are not kept for reuse.
constexpr size_t kMaxSpareCapacity = 1u << 20;

// Whether the walk enters a directory entry with these attributes at all.
bool Entered(uint32_t p_ulAttributes) {
  return (p_ulAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (p_ulAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

}  // namespace

DirectoryReadAhead::DirectoryReadAhead(uint32_t p_nWorkers, uint32_t p_ulFlags, const ExcludeFilter* p_pExclude,
                                       bool p_bWalkHelps)
    : m_nWorkers(ClampWorkers(p_nWorkers, kMaxWorkers)),
      m_ulFlags(p_ulFlags),
      m_pExclude(p_pExclude != nullptr && !p_pExclude->IsEmpty() ? p_pExclude : nullptr),
      m_bWalkHelps(p_bWalkHelps),
      m_nListingBytes(kMaxAheadBytes / (m_nWorkers + 1)) {}

DirectoryReadAhead::~DirectoryReadAhead() {
  StopWorkerThreads(m_aThreads, m_mutex, m_workAvailable, [this] {
    m_bShutdown = true;
    m_bCancel = true;
  });
  // The tree may be as deep as the walk: it is taken apart without recursion.
  Released released;
  m_aPath.clear();
  m_aLeft.clear();
  Release(std::move(m_pRoot), &released);
}

DirectoryReadAhead::Children DirectoryReadAhead::ChildrenOf(LevelEntries p_entries) {
  Children children;
  const uint32_t n = p_entries.GetCount();
  for (uint32_t k = 0; k < n; ++k) {
    const _WIN32_FIND_DATA_EXW* data = p_entries[k];
    if (!Entered(data->dwFileAttributes)) continue;
    children.push_back(std::make_unique<Job>());
    children.back()->strName = Path::PathFindFileNameW(data->cFileName);
  }
  return children;
}

// The subdirectories of a recorded directory that the walk will enter, in entry order;
// p_strRelative is the directory's path relative to the root, needed only for the
// exclude filter.
DirectoryReadAhead::Children DirectoryReadAhead::ChildrenOf(const DirectoryListing& p_listing,
                                                            const std::u16string& p_strRelative) const {
  Children children;
  std::u16string relative = p_strRelative;
  if (!relative.empty()) relative.push_back(kPathSeparator);
  const size_t stem = relative.size();
  DirectoryEntry entry;
  for (size_t position = 0; p_listing.Next(&position, &entry) == S_OK;) {
    const uint32_t attributes = entry.data.dwFileAttributes;
    if (!Entered(attributes) || !ODirectoryParserAdmits(attributes, m_ulFlags)) continue;
    if (m_pExclude != nullptr) {
      relative.replace(stem, std::u16string::npos, entry.pName, entry.nNameLength);
      if (m_pExclude->Excludes(relative.data(), static_cast<uint32_t>(relative.size()))) continue;
    }
    children.push_back(std::make_unique<Job>());
    children.back()->strName.assign(entry.pName, entry.nNameLength);
  }
  std::sort(children.begin(), children.end(), [](const std::unique_ptr<Job>& p_a, const std::unique_ptr<Job>& p_b) {
    return _wcsicmp(p_a->strName.c_str(), p_b->strName.c_str()) < 0;
  });
  return children;
}

// Makes p_aChildren the waiting subdirectories of p_job, which holds its directory
// when there is any.
void DirectoryReadAhead::Adopt(Job& p_job, Children p_aChildren) {
  for (size_t k = 0; k < p_aChildren.size(); ++k) {
    p_aChildren[k]->pParent = &p_job;
    p_aChildren[k]->nIndex = static_cast<uint32_t>(k);
  }
  p_job.aChildren = std::move(p_aChildren);
  p_job.bChildrenKnown = true;
  p_job.nNextStart = 0;
  p_job.nWaiting = static_cast<uint32_t>(p_job.aChildren.size());
  if (p_job.nWaiting == 0) return;
  p_job.ullLevel = ++m_ullLevels;
  m_aLevels.emplace(p_job.ullLevel, &p_job);
  if (m_nIdle != 0) m_workAvailable.notify_all();
}

void DirectoryReadAhead::DropDirectory(Job& p_job, Released* p_pReleased) {
  if (!p_job.directory.IsOpen()) return;
  p_pReleased->aDirectories.push_back(std::move(p_job.directory));
  --m_nOpen;
}

// Leaves the subdirectories of p_job that no worker started to the walk.
void DirectoryReadAhead::Withdraw(Job& p_job, Released* p_pReleased) {
  if (p_job.nWaiting != 0) {
    for (size_t k = p_job.nNextStart; k < p_job.aChildren.size(); ++k) {
      Job* child = p_job.aChildren[k].get();
      if (child != nullptr && child->state == JobState::Waiting) child->state = JobState::Failed;
    }
    p_job.nWaiting = 0;
    m_aLevels.erase(p_job.ullLevel);
  }
  if (p_job.state != JobState::Recorded) DropDirectory(p_job, p_pReleased);
}

// Lets go of a job and everything below it. A job a worker still runs is kept aside
// until the read-ahead ends; the rest goes to p_pReleased.
void DirectoryReadAhead::Release(std::unique_ptr<Job> p_pJob, Released* p_pReleased) {
  std::vector<std::unique_ptr<Job>> pending;
  if (p_pJob != nullptr) pending.push_back(std::move(p_pJob));
  while (!pending.empty()) {
    std::unique_ptr<Job> job = std::move(pending.back());
    pending.pop_back();
    if (job->state == JobState::Running) {
      job->bOrphaned = true;
      job->pParent = nullptr;
      m_aOrphans.push_back(std::move(job));
      continue;
    }
    if (job->nWaiting != 0) m_aLevels.erase(job->ullLevel);
    job->nWaiting = 0;
    DropDirectory(*job, p_pReleased);
    if (job->state == JobState::Recorded) {
      m_nAheadEntries -= job->pListing->GetCount();
      m_nAheadBytes -= job->pListing->GetCapacity();
    }
    for (std::unique_ptr<Job>& child : job->aChildren)
      if (child != nullptr) pending.push_back(std::move(child));
    job->aChildren.clear();
    p_pReleased->aJobs.push_back(std::move(job));
  }
}

std::u16string DirectoryReadAhead::RelativePathOf(const Job& p_job) const {
  std::vector<const Job*> chain;
  for (const Job* job = &p_job; job->pParent != nullptr; job = job->pParent) chain.push_back(job);
  std::u16string relative;
  for (size_t k = chain.size(); k > 0; --k) {
    if (!relative.empty()) relative.push_back(kPathSeparator);
    relative += chain[k - 1]->strName;
  }
  return relative;
}

bool DirectoryReadAhead::Full() const {
  return m_bGaveWay || m_nOpen >= m_nMaxOpen || m_nAheadEntries >= kMaxAheadEntries || m_nAheadBytes >= kMaxAheadBytes;
}

void DirectoryReadAhead::EnterLevel(const DirectoryHandle& p_directory, LevelEntries p_entries) {
  Job* job = m_pEntering;
  m_pEntering = nullptr;
  if (m_bEnteringRead) {
    // A level the read-ahead recorded knows its subdirectories already.
    m_bEnteringRead = false;
    m_aPath.push_back(job);
    if (m_aPath.size() <= kOpenLevels) return;
    Released released;
    std::lock_guard<std::mutex> lock(m_mutex);
    Withdraw(*m_aPath[m_aPath.size() - 1 - kOpenLevels], &released);
    return;
  }
  Children children = ChildrenOf(p_entries);
  Released released;
  std::lock_guard<std::mutex> lock(m_mutex);
  ReleaseLeft(&released);
  if (job == nullptr) {
    // The root, or a subdirectory the read-ahead did not know.
    auto created = std::make_unique<Job>();
    created->state = JobState::Taken;
    job = created.get();
    if (m_aPath.empty()) {
      Release(std::move(m_pRoot), &released);
      m_pRoot = std::move(created);
    } else {
      Job& parent = *m_aPath.back();
      created->pParent = &parent;
      created->nIndex = static_cast<uint32_t>(parent.aChildren.size());
      parent.aChildren.push_back(std::move(created));
    }
  }
  m_aPath.push_back(job);
  if (!job->bChildrenKnown && !children.empty() && p_directory.IsOpen() && !m_bGaveWay) {
    if (m_aThreads.empty()) StartWorkerThreads(m_aThreads, m_nWorkers, [this] { WorkerLoop(); });
    job->directory = p_directory;
    ++m_nOpen;
    Adopt(*job, std::move(children));
  }
  if (m_aPath.size() > kOpenLevels) Withdraw(*m_aPath[m_aPath.size() - 1 - kOpenLevels], &released);
}

void DirectoryReadAhead::GiveWay() {
  Released released;
  std::unique_lock<std::mutex> lock(m_mutex);
  m_bGaveWay = true;
  // Listings in progress end at their next entry; their jobs are left to the walk.
  m_bCancel = true;
  // The tree may be as deep as the walk: it is gone through without recursion.
  std::vector<Job*> pending;
  if (m_pRoot != nullptr) pending.push_back(m_pRoot.get());
  while (!pending.empty()) {
    Job& job = *pending.back();
    pending.pop_back();
    Withdraw(job, &released);
    DropDirectory(job, &released);
    for (const std::unique_ptr<Job>& child : job.aChildren)
      if (child != nullptr) pending.push_back(child.get());
  }
  // The jobs that run now hold their parent's directory and their own: the walk goes
  // on once they are closed. A worker never waits for the walk, so this ends.
  m_jobDone.wait(lock, [this] { return m_nRunning == 0; });
  lock.unlock();
}

void DirectoryReadAhead::LeaveLevel() {
  m_pEntering = nullptr;
  m_bEnteringRead = false;
  if (m_aPath.empty()) return;
  m_aLeft.push_back(m_aPath.back());
  m_aPath.pop_back();
}

// Releases the levels the walk has left, innermost first.
void DirectoryReadAhead::ReleaseLeft(Released* p_pReleased) {
  for (Job* job : m_aLeft)
    Release(job->pParent == nullptr ? std::move(m_pRoot) : std::move(job->pParent->aChildren[job->nIndex]), p_pReleased);
  m_aLeft.clear();
}

DirectoryReadAhead::Taken DirectoryReadAhead::Take(const char16_t* p_strName, const std::function<bool()>& p_stopping,
                                                   DirectoryHandle* p_pDirectory,
                                                   std::unique_ptr<DirectoryListing>* p_pListing) {
  Released released;
  std::unique_lock<std::mutex> lock(m_mutex);
  KeepSpare(std::move(*p_pListing));
  ReleaseLeft(&released);
  m_pEntering = nullptr;
  m_bEnteringRead = false;
  if (m_aPath.empty()) return Taken::Walk;
  Job& level = *m_aPath.back();
  // The walk takes the subdirectories in entry order, so the next one is nearly always
  // the one.
  auto named = [&level, p_strName](size_t p_nIndex) {
    const Job* child = level.aChildren[p_nIndex].get();
    return child != nullptr && child->state != JobState::Taken && child->strName == p_strName;
  };
  size_t index = level.nNextTake;
  if (index >= level.aChildren.size() || !named(index)) {
    for (index = 0; index < level.aChildren.size() && !named(index); ++index) {
    }
    if (index == level.aChildren.size()) return Taken::Walk;
  }
  level.nNextTake = static_cast<uint32_t>(index + 1);
  Job& job = *level.aChildren[index];
  m_pEntering = &job;
  if (job.state == JobState::Waiting) {
    // Nobody started it: the walk reads it itself.
    job.state = JobState::Taken;
    if (--level.nWaiting == 0) {
      m_aLevels.erase(level.ullLevel);
      if (level.state != JobState::Recorded) DropDirectory(level, &released);
    }
    return Taken::Walk;
  }
  if (job.state == JobState::Running) {
    m_pWaitJob = &job;
    while (job.state == JobState::Running) {
      // Rather than sleep, the walk lists a directory no worker has started yet.
      bool helped = false;
      if (m_bWalkHelps) {
        try {
          if (m_pWalkReader == nullptr) m_pWalkReader = std::make_unique<DirectoryReader>();
          helped = RunJob(lock, *m_pWalkReader, &p_stopping);
        } catch (...) {
          // Out of memory for the reader: the walk only waits.
        }
      }
      if (!helped && m_jobDone.wait_for(lock, kStopPoll, [&job] { return job.state != JobState::Running; })) break;
      lock.unlock();
      const bool stopping = p_stopping();
      lock.lock();
      if (stopping) {
        m_pWaitJob = nullptr;
        m_pEntering = nullptr;
        return Taken::Stopped;
      }
    }
    m_pWaitJob = nullptr;
  }
  if (job.state != JobState::Recorded) {
    job.state = JobState::Taken;
    return Taken::Walk;
  }
  const bool full = Full();
  if (job.nWaiting == 0) {
    // Gone already when the read-ahead gave way: the walk opens the level again.
    if (job.directory.IsOpen()) --m_nOpen;
    *p_pDirectory = std::move(job.directory);
  } else {
    *p_pDirectory = job.directory;
  }
  *p_pListing = std::move(job.pListing);
  m_nAheadEntries -= (*p_pListing)->GetCount();
  m_nAheadBytes -= (*p_pListing)->GetCapacity();
  job.state = JobState::Taken;
  m_bEnteringRead = true;
  // Workers held back by a bound may go on.
  if (full && !Full() && m_nIdle != 0) m_workAvailable.notify_all();
  return Taken::Read;
}

void DirectoryReadAhead::KeepSpare(std::unique_ptr<DirectoryListing> p_pListing) {
  // A few spare listings are enough for the workers; a large one is not kept.
  if (p_pListing != nullptr && p_pListing->GetCapacity() <= kMaxSpareCapacity &&
      p_pListing->GetCapacity() <= m_nListingBytes && m_aSpare.size() <= m_nWorkers)
    m_aSpare.push_back(std::move(p_pListing));
}

// The job a worker should start next, with its parent's directory in *p_pParent: the
// first waiting subdirectory of the level that became one last; null when there is
// none or a bound holds the workers back.
DirectoryReadAhead::Job* DirectoryReadAhead::JobToStart(DirectoryHandle* p_pParent) {
  if (m_bCancel || m_aLevels.empty() || Full()) return nullptr;
  Job& level = *m_aLevels.rbegin()->second;
  while (level.aChildren[level.nNextStart] == nullptr || level.aChildren[level.nNextStart]->state != JobState::Waiting)
    ++level.nNextStart;
  Job& job = *level.aChildren[level.nNextStart++];
  job.state = JobState::Running;
  ++m_nRunning;
  // A level lets its directory go once its last subdirectory has started, unless the
  // walk has yet to take it.
  if (--level.nWaiting == 0) {
    m_aLevels.erase(level.ullLevel);
    if (level.state != JobState::Recorded) {
      *p_pParent = std::move(level.directory);
      --m_nOpen;
    }
  }
  if (!p_pParent->IsOpen()) *p_pParent = level.directory;
  ++m_nOpen;
  return &job;
}

void DirectoryReadAhead::WorkerLoop() {
  // The read-ahead works for later: the walk and the file workers come first.
  LowerThreadPriority();
  // The reader's buffers serve every directory this worker lists.
  DirectoryReader reader;
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    if (RunJob(lock, reader, nullptr)) continue;
    if (m_bShutdown) break;
    ++m_nIdle;
    m_workAvailable.wait(lock);
    --m_nIdle;
  }
}

// Starts the next job and records it: the work of a worker, also done by the walking
// thread while it would otherwise wait, in which case p_pStopping asks the host and a
// stop ends the reading (the job is then left to the walk, which stops anyway). The
// lock is held on entry and on return; false when there was no job to start.
bool DirectoryReadAhead::RunJob(std::unique_lock<std::mutex>& p_lock, DirectoryReader& p_reader,
                                const std::function<bool()>* p_pStopping) {
  DirectoryHandle parent;
  Job* job = JobToStart(&parent);
  if (job == nullptr) return false;
  std::u16string relative;
  try {
    if (m_pExclude != nullptr) relative = RelativePathOf(*job);
  } catch (...) {
    // Out of memory for the path: the walk reads the directory itself.
    job->state = JobState::Failed;
    --m_nOpen;
    parent.Close();
    EndJob(job);
    return true;
  }
  std::unique_ptr<DirectoryListing> listing;
  if (!m_aSpare.empty()) {
    listing = std::move(m_aSpare.back());
    m_aSpare.pop_back();
  }
  p_lock.unlock();
  DirectoryHandle directory;
  Children children;
  bool recorded = false;
  HRESULT opened = S_OK;
  try {
    if (listing == nullptr) listing = std::make_unique<DirectoryListing>();
    opened = directory.OpenIn(parent, job->strName.c_str());
    uint64_t fileSystem = 0;
    const bool elsewhere = opened >= 0 && m_bOneFileSystem && GetFileSystemIdW(directory, u"", &fileSystem) >= 0 &&
                           fileSystem != m_ullFileSystem;
    if (opened >= 0 && !elsewhere) {
      listing->Record(p_reader, directory, &m_bCancel, p_pStopping, m_nListingBytes);
      recorded = listing->GetEnd() != HRESULT_FROM_WIN32(ERROR_CANCELLED);
      if (recorded) children = ChildrenOf(*listing, relative);
    }
  } catch (...) {
    // Out of memory for the listing: the walk reads the directory itself.
    recorded = false;
    children.clear();
  }
  parent.Close();
  // A directory that could not be opened or listed is left to the walk, which meets
  // the failure itself.
  if (!recorded || job->bOrphaned) directory.Close();
  p_lock.lock();
  // Out of descriptors: hold fewer directories open ahead from now on, so the walk and
  // the file workers find descriptors free.
  if (opened == kTooManyOpenFiles && m_nOpen > 1) m_nMaxOpen = m_nOpen / 2 < m_nMaxOpen ? m_nOpen / 2 : m_nMaxOpen;
  if (recorded && !job->bOrphaned && !m_bGaveWay) {
    job->directory = std::move(directory);
    job->pListing = std::move(listing);
    job->state = JobState::Recorded;
    m_nAheadEntries += job->pListing->GetCount();
    m_nAheadBytes += job->pListing->GetCapacity();
    Adopt(*job, std::move(children));
  } else {
    job->state = JobState::Failed;
    --m_nOpen;
    directory.Close();
    KeepSpare(std::move(listing));
    if (!children.empty()) {
      p_lock.unlock();
      children.clear();
      p_lock.lock();
    }
  }
  EndJob(job);
  return true;
}

// A job that ran has ended and holds no descriptor any more.
void DirectoryReadAhead::EndJob(const Job* p_pJob) {
  --m_nRunning;
  if (m_pWaitJob == p_pJob || (m_bGaveWay && m_nRunning == 0)) m_jobDone.notify_all();
}

}  // namespace Quillet
