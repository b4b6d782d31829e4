#include "pipeline/HashWorkers.h"

#include <cstdlib>
#include <exception>
#include <vector>

#include "foundation/Memory.h"
#include "foundation/Path.h"
#include "hash/MD5Manager.h"
#include "hash/SHA256Manager.h"
#include "pipeline/ContentReader.h"
#include "pipeline/SmallFileBatch.h"
#include "platform/BatchReader.h"

namespace Quillet {

namespace {

// The read chunk of a worker, which reads many files beside each other.
constexpr size_t kWorkerChunk = 256 << 10;

// The name of a job's entry inside its level's directory: the last component.
const char16_t* EntryName(const ScanPipeline::stcJob& p_job) { return Path::PathFindFileNameW(p_job.pData->cFileName); }

// Reads and hashes one file at a time through its own digest, taking its jobs in
// batches whose small files are read all at once.
class FileWorker : public ScanPipeline::Worker {
 public:
  // Half the bytes for the batch, half for the digest's own reads, in chunks that stay
  // in the core's cache between the read and the checksum.
  FileWorker(const DigestFactory& p_makeDigest, size_t p_nBytes)
      : m_pDigest(p_makeDigest(static_cast<uint32_t>(p_nBytes / 2 < kWorkerChunk ? p_nBytes / 2 : kWorkerChunk))),
        m_batch(p_nBytes / 2) {}

  void Work(ScanPipeline& p_pipeline) override {
    // One long file at a time, as this worker reads them.
    while (m_batch.Fill(p_pipeline, true, m_reader, 1)) {
      for (size_t k = 0; k < m_batch.GetCount(); ++k) {
        ScanPipeline::stcJob& job = m_batch.Job(k);
        uint32_t hash[kMaxDigestWords] = {};
        bool ok = false;
        bool noDescriptor = false;
        std::exception_ptr error;
        try {
          if (p_pipeline.Cancelled()) {
            ok = false;
          } else if (const unsigned char* content = m_batch.Content(k)) {
            m_pDigest->OfContent(content, static_cast<size_t>(FindDataSize(job.pData)), hash);
            ok = true;
          } else if (p_pipeline.HasGivenWay()) {
            // The walk is short of descriptors: it reads the file itself.
            noDescriptor = true;
          } else {
            ok = m_pDigest->OfEntry(&job.directory, EntryName(job), job.pData, hash, &p_pipeline.Cancelled(),
                                    &noDescriptor);
          }
        } catch (...) {
          error = std::current_exception();
        }
        // This worker holds no file: without a descriptor free, the walk reads it.
        if (noDescriptor && !error)
          p_pipeline.LeaveToWalk(job);
        else
          p_pipeline.FinishJob(job, ok, hash, error);
      }
    }
  }

 private:
  std::unique_ptr<FileDigest> m_pDigest;
  BatchReader m_reader;
  SmallFileBatch m_batch;
};

// A worker that hashes in the lanes of a multi-buffer manager (MD5 or SHA-256): it holds one file
// per lane, takes a new file whenever a lane is free, and reads a file's next piece
// when its job comes back unfinished, so a long file moves on piece by piece beside
// the others. It takes its jobs in batches whose small files are read all at once
// and hashed straight from the batch; two batches take turns, so the lanes go on
// with one while the other is read again. When an open fails for lack of descriptors
// while other lanes hold files, the lane waits until one of them is done, and no new
// file starts meanwhile: the worker goes on with fewer files at once. Once the pipeline
// has given way, no lane opens a file: the files not yet open go to the walk.
template <class Manager>
class LanesWorker : public ScanPipeline::Worker {
  using stcHashJob = typename Manager::stcJob;

 public:
  // Half the bytes for the lanes' buffers, a quarter for each batch.
  explicit LanesWorker(size_t p_nBytes)
      : m_aLanes(LaneCount(m_manager.Kernel().uLanes, p_nBytes / 2)),
        m_aBatches{Batch(p_nBytes / 4), Batch(p_nBytes / 4)} {
    // Each lane's piece: an equal share of the bytes, whole pages, enough for a link's
    // text, and small enough that the lanes' pieces stay in the core's cache between
    // the read that copies them in and the hashing.
    size_t piece = p_nBytes / 2 / m_aLanes.size();
    piece -= piece % 4096;
    m_nPiece = piece < kMinPiece ? kMinPiece : (piece > kMaxPiece ? kMaxPiece : piece);
    for (Lane& lane : m_aLanes) lane.pBuffer.reset(static_cast<unsigned char*>(CheckedMalloc(m_nPiece)));
  }

  void Work(ScanPipeline& p_pipeline) override {
    for (;;) {
      RetryDeferred(p_pipeline);
      // Fill the free lanes; wait for work only when holding none, and then no work
      // means the pipeline ends.
      while (Lane* lane = FreeLane()) {
        if (m_nBusy != 0 && p_pipeline.Cancelled()) break;
        const Next next = TakeNext(p_pipeline, *lane);
        if (next == Next::Ended) return;
        if (next == Next::NoneNow) break;
        Settle(p_pipeline, Start(p_pipeline, *lane));
      }
      if (m_nBusy == 0) continue;
      if (p_pipeline.Cancelled()) {
        // Let every lane run out its piece and hand the jobs back, failed.
        while (stcHashJob* back = m_manager.Flush()) Finish(p_pipeline, Of(back), false);
        continue;
      }
      Settle(p_pipeline, m_manager.Flush());
    }
  }

 private:
  static constexpr size_t kMinPiece = 8192;
  static constexpr size_t kMaxPiece = 64 << 10;

  // As many files as the kernel has lanes, or fewer when the bytes give each less than
  // a minimal piece.
  static size_t LaneCount(unsigned p_uLanes, size_t p_nBytes) {
    size_t fit = p_nBytes / kMinPiece;
    return fit == 0 ? 1 : (fit < p_uLanes ? fit : p_uLanes);
  }

  struct Lane {
    ScanPipeline::stcJob job;
    const unsigned char* pContent = nullptr;  // the file read whole by its batch, or null
    size_t nBatch = 0;
    ContentReader reader;
    stcHashJob hash;
    std::unique_ptr<unsigned char, decltype(&std::free)> pBuffer{nullptr, &std::free};
    bool bBusy = false;
    bool bDeferred = false;  // busy, its file not yet open for lack of descriptors
  };

  struct Batch {
    explicit Batch(size_t p_nBytes) : files(p_nBytes) {}
    SmallFileBatch files;
    size_t nNext = 0;  // the next job to hand to a lane
    size_t nOpen = 0;  // jobs not yet handed back to the pipeline
  };

  enum class Next { Taken, NoneNow, Ended };

  static Lane& Of(stcHashJob* p_pJob) { return *static_cast<Lane*>(p_pJob->pUser); }

  Lane* FreeLane() {
    if (m_nDeferred != 0 || m_nBusy == m_aLanes.size()) return nullptr;
    for (Lane& lane : m_aLanes)
      if (!lane.bBusy) return &lane;
    return nullptr;
  }

  // Moves the next job into p_lane. Once the current batch is handed out the other one
  // is filled, but only when all of its jobs are back: NoneNow then, until the lanes
  // hand them back. Waits for work only when no lane is busy.
  Next TakeNext(ScanPipeline& p_pipeline, Lane& p_lane) {
    Batch* batch = &m_aBatches[m_nCurrent];
    if (batch->nNext == batch->files.GetCount()) {
      Batch& other = m_aBatches[1 - m_nCurrent];
      if (other.nOpen != 0) return Next::NoneNow;
      const bool wait = m_nBusy == 0;
      // No more long files than free lanes: what this worker cannot start yet stays for
      // the others, so a tree of long files does not end with one worker hashing alone.
      if (!other.files.Fill(p_pipeline, wait, m_reader, m_aLanes.size() - m_nBusy))
        return wait ? Next::Ended : Next::NoneNow;
      m_nCurrent = 1 - m_nCurrent;
      batch = &other;
      batch->nNext = 0;
      batch->nOpen = batch->files.GetCount();
    }
    const size_t k = batch->nNext++;
    p_lane.job = std::move(batch->files.Job(k));
    p_lane.pContent = batch->files.Content(k);
    p_lane.nBatch = m_nCurrent;
    p_lane.bBusy = true;
    ++m_nBusy;
    return Next::Taken;
  }

  void Finish(ScanPipeline& p_pipeline, Lane& p_lane, bool p_bOk, std::exception_ptr p_pError = nullptr,
              bool p_bToWalk = false) {
    p_lane.reader.Close();
    if (p_bToWalk)
      p_pipeline.LeaveToWalk(p_lane.job);
    else
      p_pipeline.FinishJob(p_lane.job, p_bOk, p_lane.hash.aulDigest, std::move(p_pError));
    p_lane.bBusy = false;
    p_lane.pContent = nullptr;
    --m_aBatches[p_lane.nBatch].nOpen;
    --m_nBusy;
  }

  // Submits the lane's file whole from its batch, or opens it and submits its first
  // piece; returns a job the manager handed back, if any.
  stcHashJob* Start(ScanPipeline& p_pipeline, Lane& p_lane) {
    if (p_pipeline.Cancelled()) {
      Finish(p_pipeline, p_lane, false);
      return nullptr;
    }
    try {
      p_lane.hash.Begin(&p_lane);
      if (p_lane.pContent != nullptr)
        return m_manager.Submit(&p_lane.hash, p_lane.pContent, static_cast<size_t>(FindDataSize(p_lane.job.pData)), true);
      if (p_pipeline.HasGivenWay()) {
        // The walk is short of descriptors: it reads the file itself.
        Finish(p_pipeline, p_lane, false, nullptr, true);
        return nullptr;
      }
      if (!p_lane.reader.Open(&p_lane.job.directory, EntryName(p_lane.job), p_lane.job.pData, false, false)) {
        if (p_lane.reader.LacksDescriptor()) {
          if (HoldsFiles()) {
            p_lane.bDeferred = true;
            ++m_nDeferred;
            return nullptr;
          }
          // Holding no file of its own, the worker leaves the file to the walk, which
          // waits for a descriptor and has the helpers give way.
          Finish(p_pipeline, p_lane, false, nullptr, true);
          return nullptr;
        }
        Finish(p_pipeline, p_lane, false);
        return nullptr;
      }
      return Feed(p_pipeline, p_lane);
    } catch (...) {
      Finish(p_pipeline, p_lane, false, std::current_exception());
      return nullptr;
    }
  }

  bool HoldsFiles() const {
    for (const Lane& lane : m_aLanes)
      if (lane.reader.IsOpen()) return true;
    return false;
  }

  // Starts again the lanes whose open found no descriptor free.
  void RetryDeferred(ScanPipeline& p_pipeline) {
    if (m_nDeferred == 0) return;
    for (Lane& lane : m_aLanes) {
      if (!lane.bDeferred) continue;
      lane.bDeferred = false;
      --m_nDeferred;
      Settle(p_pipeline, Start(p_pipeline, lane));
    }
  }

  // Reads the lane's next piece and submits it.
  stcHashJob* Feed(ScanPipeline& p_pipeline, Lane& p_lane) {
    size_t n = 0;
    ContentReader::Step step = p_lane.reader.Read(p_lane.pBuffer.get(), m_nPiece, &n);
    if (step == ContentReader::Step::Failed) {
      Finish(p_pipeline, p_lane, false);
      return nullptr;
    }
    return m_manager.Submit(&p_lane.hash, p_lane.pBuffer.get(), n, step == ContentReader::Step::Done);
  }

  // Deals with jobs the manager hands back until it hands back none.
  void Settle(ScanPipeline& p_pipeline, stcHashJob* p_pBack) {
    while (p_pBack != nullptr) {
      Lane& lane = Of(p_pBack);
      if (lane.hash.bFinished || lane.pContent != nullptr || p_pipeline.Cancelled()) {
        Finish(p_pipeline, lane, lane.hash.bFinished);
        return;
      }
      try {
        p_pBack = Feed(p_pipeline, lane);
      } catch (...) {
        Finish(p_pipeline, lane, false, std::current_exception());
        return;
      }
    }
  }

  Manager m_manager;
  std::vector<Lane> m_aLanes;
  Batch m_aBatches[2];
  size_t m_nCurrent = 0;
  BatchReader m_reader;
  size_t m_nPiece = 0;
  size_t m_nBusy = 0;
  size_t m_nDeferred = 0;
};

}  // namespace

std::unique_ptr<ScanPipeline::Worker> MakeFileWorker(const DigestFactory& p_makeDigest, size_t p_nBytes) {
  return std::make_unique<FileWorker>(p_makeDigest, p_nBytes);
}

std::unique_ptr<ScanPipeline::Worker> MakeMd5LanesWorker(size_t p_nBytes) {
  return std::make_unique<LanesWorker<CMD5Manager>>(p_nBytes);
}

std::unique_ptr<ScanPipeline::Worker> MakeSha256LanesWorker(size_t p_nBytes) {
  return std::make_unique<LanesWorker<CSHA256Manager>>(p_nBytes);
}

}  // namespace Quillet
