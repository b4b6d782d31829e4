#include "scan/ChecksumCalculator.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

#include "foundation/Memory.h"
#include "foundation/Path.h"
#include "hash/MD5.h"
#include "hash/MD5Manager.h"
#include "platform/BatchReader.h"
#include "platform/Files.h"
#include "platform/Host.h"
#include "pipeline/ContentReader.h"
#include "scan/Directory.h"
#include "pipeline/OverlappedRead.h"
#include "pipeline/ScanPipeline.h"
#include "pipeline/SmallFileBatch.h"

namespace Quillet {

namespace {

// The read chunk of a worker, which reads many files beside each other.
constexpr size_t kWorkerChunk = 256 << 10;

// Feeds the content of the entry p_reader opened to p_feed chunk by chunk; true when
// it was complete and p_stopping() never answered true. With p_pSecond, a file longer
// than two buffers is read on a helper thread while the caller feeds (ReadOverlapped).
template <typename Stopping, typename Feed>
bool ReadContent(ContentReader& p_reader, unsigned char* p_pBuffer, unsigned char* p_pSecond,
                 uint32_t p_ulBufferSize, Stopping p_stopping, Feed p_feed) {
  if (p_pSecond != nullptr && p_reader.GetExpected() / 2 > p_ulBufferSize) {
    unsigned char* const buffers[2] = {p_pBuffer, p_pSecond};
    try {
      return ReadOverlapped(p_reader, buffers, p_ulBufferSize, p_stopping,
                            [&p_feed](const unsigned char* p_p, size_t p_n) { p_feed(p_p, static_cast<uint32_t>(p_n)); });
    } catch (const std::system_error&) {
      // No helper thread to be had (nothing was read yet): read on this one.
    }
  }
  for (;;) {
    size_t n = 0;
    ContentReader::Step step = p_reader.Read(p_pBuffer, p_ulBufferSize, &n);
    if (step == ContentReader::Step::Failed) return false;
    if (n != 0) p_feed(p_pBuffer, static_cast<uint32_t>(n));
    if (step == ContentReader::Step::Done) return true;
    if (p_stopping()) return false;
  }
}

// The name of a job's entry inside its level's directory: the last component.
const char16_t* EntryName(const ScanPipeline::stcJob& p_job) { return Path::PathFindFileNameW(p_job.pData->cFileName); }

}  // namespace

template <typename Produce>
bool ChecksumCalculator::Digest(uint32_t* p_aulHash, Produce p_produce) const {
  if (m_cType == u'c') {
    m_pCRC->BeginData(0);
    bool ok = p_produce([this](const void* p_p, uint32_t p_n) { m_pCRC->ProcessData(p_p, p_n); });
    m_pCRC->EndData();
    if (!ok) return false;
    p_aulHash[0] = m_pCRC->m_CRC;
    p_aulHash[1] = 0;
    p_aulHash[2] = 0;
    p_aulHash[3] = 0;
    return true;
  }
  CHashMD5 md5;
  md5.BeginData();
  bool ok = p_produce([&md5](const void* p_p, uint32_t p_n) { md5.ProcessData(p_p, p_n); });
  md5.EndData();
  if (!ok) return false;
  std::memcpy(p_aulHash, md5.m_aulState, sizeof(md5.m_aulState));
  return true;
}

// A worker that reads and hashes one file at a time with its own calculator (CRC),
// taking its jobs in batches whose small files are read all at once.
class ChecksumWorker : public ScanPipeline::Worker {
 public:
  // Half the bytes for the batch, half for the calculator's own reads, in chunks that
  // stay in the core's cache between the read and the checksum.
  ChecksumWorker(char16_t p_cType, size_t p_nBytes)
      : m_calculator(p_cType, 1, static_cast<uint32_t>(p_nBytes / 2 < kWorkerChunk ? p_nBytes / 2 : kWorkerChunk)),
        m_batch(p_nBytes / 2) {}

  void Work(ScanPipeline& p_pipeline) override {
    // One long file at a time, as this worker reads them.
    while (m_batch.Fill(p_pipeline, true, m_reader, 1)) {
      for (size_t k = 0; k < m_batch.GetCount(); ++k) {
        ScanPipeline::stcJob& job = m_batch.Job(k);
        uint32_t hash[4] = {0, 0, 0, 0};
        bool ok = false;
        std::exception_ptr error;
        try {
          if (p_pipeline.Cancelled()) {
            ok = false;
          } else if (const unsigned char* content = m_batch.Content(k)) {
            ok = m_calculator.Digest(hash, [content, &job](auto p_feed) {
              p_feed(content, static_cast<uint32_t>(FindDataSize(job.pData)));
              return true;
            });
          } else {
            ok = m_calculator.Calculate(&job.directory, EntryName(job), job.pData, hash, nullptr,
                                        &p_pipeline.Cancelled());
          }
        } catch (...) {
          error = std::current_exception();
        }
        p_pipeline.FinishJob(job, ok, hash, error);
      }
    }
  }

 private:
  ChecksumCalculator m_calculator;
  BatchReader m_reader;
  SmallFileBatch m_batch;
};

namespace {

// A worker that hashes MD5 in the lanes of a multi-buffer manager: it holds one file
// per lane, takes a new file whenever a lane is free, and reads a file's next piece
// when its job comes back unfinished, so a long file moves on piece by piece beside
// the others. It takes its jobs in batches whose small files are read all at once
// and hashed straight from the batch; two batches take turns, so the lanes go on
// with one while the other is read again. When an open fails for lack of descriptors
// while other lanes hold files, the lane waits until one of them is done, and no new
// file starts meanwhile: the worker goes on with fewer files at once.
class Md5LanesWorker : public ScanPipeline::Worker {
 public:
  // Half the bytes for the lanes' buffers, a quarter for each batch.
  explicit Md5LanesWorker(size_t p_nBytes)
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
        while (CMD5Manager::stcJob* back = m_manager.Flush()) Finish(p_pipeline, Of(back), false);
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
    CMD5Manager::stcJob md5;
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

  static Lane& Of(CMD5Manager::stcJob* p_pJob) { return *static_cast<Lane*>(p_pJob->pUser); }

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

  void Finish(ScanPipeline& p_pipeline, Lane& p_lane, bool p_bOk, std::exception_ptr p_pError = nullptr) {
    p_lane.reader.Close();
    p_pipeline.FinishJob(p_lane.job, p_bOk, p_lane.md5.aulDigest, std::move(p_pError));
    p_lane.bBusy = false;
    p_lane.pContent = nullptr;
    --m_aBatches[p_lane.nBatch].nOpen;
    --m_nBusy;
  }

  // Submits the lane's file whole from its batch, or opens it and submits its first
  // piece; returns a job the manager handed back, if any.
  CMD5Manager::stcJob* Start(ScanPipeline& p_pipeline, Lane& p_lane) {
    if (p_pipeline.Cancelled()) {
      Finish(p_pipeline, p_lane, false);
      return nullptr;
    }
    try {
      p_lane.md5.Begin(&p_lane);
      if (p_lane.pContent != nullptr)
        return m_manager.Submit(&p_lane.md5, p_lane.pContent, static_cast<size_t>(FindDataSize(p_lane.job.pData)), true);
      if (!p_lane.reader.Open(&p_lane.job.directory, EntryName(p_lane.job), p_lane.job.pData, false, false)) {
        if (p_lane.reader.LacksDescriptor()) {
          if (HoldsFiles()) {
            p_lane.bDeferred = true;
            ++m_nDeferred;
            return nullptr;
          }
          // Holding no file of its own, the worker waits for other threads to release one.
          if (p_lane.reader.Open(&p_lane.job.directory, EntryName(p_lane.job), p_lane.job.pData, false))
            return Feed(p_pipeline, p_lane);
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
  CMD5Manager::stcJob* Feed(ScanPipeline& p_pipeline, Lane& p_lane) {
    size_t n = 0;
    ContentReader::Step step = p_lane.reader.Read(p_lane.pBuffer.get(), m_nPiece, &n);
    if (step == ContentReader::Step::Failed) {
      Finish(p_pipeline, p_lane, false);
      return nullptr;
    }
    return m_manager.Submit(&p_lane.md5, p_lane.pBuffer.get(), n, step == ContentReader::Step::Done);
  }

  // Deals with jobs the manager hands back until it hands back none.
  void Settle(ScanPipeline& p_pipeline, CMD5Manager::stcJob* p_pBack) {
    while (p_pBack != nullptr) {
      Lane& lane = Of(p_pBack);
      if (lane.md5.bFinished || lane.pContent != nullptr || p_pipeline.Cancelled()) {
        Finish(p_pipeline, lane, lane.md5.bFinished);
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

  CMD5Manager m_manager;
  std::vector<Lane> m_aLanes;
  Batch m_aBatches[2];
  size_t m_nCurrent = 0;
  BatchReader m_reader;
  size_t m_nPiece = 0;
  size_t m_nBusy = 0;
  size_t m_nDeferred = 0;
};

}  // namespace

ChecksumCalculator::ChecksumCalculator(char16_t p_cType, uint32_t p_nWorkers, uint32_t p_nBufferSize)
    : m_cType(p_cType) {
  if (!ReadsContent()) return;
  std::unique_ptr<CCRC<unsigned int>> crc;
  if (m_cType == u'c') {
    crc = std::make_unique<CCRC<unsigned int>>(0x04C11DB7u, nullptr);
    crc->BuildTable();
  }
  using Block = std::unique_ptr<unsigned char, decltype(&std::free)>;
  Block buffer(static_cast<unsigned char*>(CheckedMalloc(p_nBufferSize)), &std::free);
  Block second(nullptr, &std::free);
  if (p_nWorkers > 1) {
    second.reset(static_cast<unsigned char*>(CheckedMalloc(p_nBufferSize)));
    const char16_t kind = m_cType;
    m_pPipeline = std::make_unique<ScanPipeline>(
        p_nWorkers, 2ull * p_nBufferSize, [kind](size_t p_nBytes) -> std::unique_ptr<ScanPipeline::Worker> {
          if (kind == u'm') return std::make_unique<Md5LanesWorker>(p_nBytes);
          return std::make_unique<ChecksumWorker>(kind, p_nBytes);
        });
  }
  m_pBuffer = buffer.release();
  m_pSecondBuffer = second.release();
  m_ulBufferSize = p_nBufferSize;
  m_pCRC = crc.release();
}

ChecksumCalculator::~ChecksumCalculator() {
  m_pPipeline.reset();
  if (m_pCRC != nullptr) {
    m_pCRC->DestroyTable();
    delete m_pCRC;
  }
  std::free(m_pBuffer);
  std::free(m_pSecondBuffer);
}

bool ChecksumCalculator::CalculateChecksum(const DirectoryHandle* p_pDirectory, const char16_t* p_strName,
                                           const _WIN32_FIND_DATA_EXW* p_pData, uint32_t* p_aulHash,
                                           Host* p_pHost) const {
  if (!ReadsContent()) return true;
  bool ok = false;
  if (m_pPipeline != nullptr && m_pPipeline->Take(p_pData, p_aulHash, p_pHost, &ok)) return ok;
  return Calculate(p_pDirectory, p_strName, p_pData, p_aulHash, p_pHost, nullptr);
}

void ChecksumCalculator::Prefetch(const DirectoryHandle& p_directory, const Directory* p_pDirectory,
                                  ReferenceLevel p_reference) {
  if (m_pPipeline == nullptr) return;
  // The walk asks the reference for every entry in order, so this copy does too.
  const uint32_t n = p_pDirectory->m_aItems.GetLength();
  std::vector<uint8_t> read(n);
  for (uint32_t k = 0; k < n; ++k) {
    const Directory::stcItem& item = p_pDirectory->m_aItems[k];
    const Directory::stcItem* known = p_reference.Find(item.pFindData->cFileName);
    read[k] = !FindDataIsDirectory(item.pFindData) && !CanReuseChecksum(known, item);
  }
  m_pPipeline->AddLevel(p_directory, p_pDirectory, std::move(read));
}

void ChecksumCalculator::EndPrefetch() {
  if (m_pPipeline != nullptr) m_pPipeline->Clear();
}

bool ChecksumCalculator::Calculate(const DirectoryHandle* p_pDirectory, const char16_t* p_strName,
                                   const _WIN32_FIND_DATA_EXW* p_pData, uint32_t* p_aulHash, Host* p_pHost,
                                   const std::atomic<bool>* p_pbCancel) const {
  auto stopping = [p_pHost, p_pbCancel] {
    return (p_pHost != nullptr && p_pHost->IsStopping()) ||
           (p_pbCancel != nullptr && p_pbCancel->load(std::memory_order_relaxed));
  };
  ContentReader reader;
  if (!reader.Open(p_pDirectory, p_strName, p_pData, m_bFollowLink)) return false;
  return Digest(p_aulHash, [this, &reader, &stopping](auto p_feed) {
    return ReadContent(reader, m_pBuffer, m_pSecondBuffer, m_ulBufferSize, stopping, p_feed);
  });
}

}  // namespace Quillet
