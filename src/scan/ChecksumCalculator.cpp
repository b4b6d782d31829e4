/*
 * Computes a file's checksum. ReadContent pulls the content through a ContentReader in
 * buffer-sized chunks, Digest sends the chunks to the CRC, SHA-256 or MD5 engine chosen by kind,
 * and Calculate joins the two under a stop test. With more than one worker, the constructor builds
 * a ScanPipeline whose workers hash ahead: lanes workers for 'm' and 's', and for other kinds a
 * file worker that wraps a CalculatorDigest with a calculator of its own. CalculateChecksum first
 * asks the pipeline for the entry's result and reads the file here only when the pipeline has
 * none. The buffers and the CRC engine are held as raw members and freed in the destructor.
 */
#include "scan/ChecksumCalculator.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>

#include "foundation/Memory.h"
#include "hash/MD5.h"
#include "hash/SHA256.h"
#include "pipeline/ContentReader.h"
#include "pipeline/HashWorkers.h"
#include "pipeline/OverlappedRead.h"
#include "pipeline/ScanPipeline.h"
#include "platform/Files.h"
#include "platform/Host.h"

namespace Quillet {

namespace {

// Feeds the content of the entry p_reader opened to p_feed chunk by chunk; true when
// it was complete and p_stopping() never answered true. With p_pSecond, a file longer
// than two buffers is read on a helper thread while the caller feeds (ReadOverlapped).
template <typename Stopping, typename Feed>
bool ReadContent(ContentReader& p_reader, unsigned char* p_pBuffer, unsigned char* p_pSecond,
                 uint32_t p_ulBufferSize, Stopping p_stopping, Feed p_feed) {
  // Reads overlapped only when there is a second buffer and the expected size is more than two
  // buffers. With 4 MiB buffers, a 9 MiB file gives 4.5 MiB, more than 4 MiB, so it is read
  // overlapped; an 8 MiB file gives exactly 4 MiB and is read here.
  if (p_pSecond != nullptr && p_reader.GetExpected() / 2 > p_ulBufferSize) {
    unsigned char* const buffers[2] = {p_pBuffer, p_pSecond};
    // A system_error from starting the helper thread falls through to the loop below, which reads
    // on this thread.
    try {
      return ReadOverlapped(p_reader, buffers, p_ulBufferSize, p_stopping,
                            [&p_feed](const unsigned char* p_p, size_t p_n) { p_feed(p_p, static_cast<uint32_t>(p_n)); });
    } catch (const std::system_error&) {
      // No helper thread to be had (nothing was read yet): read on this one.
    }
  }
  // Each step's bytes are fed before Done is checked, so the last chunk is counted. A stop is
  // polled only between chunks.
  for (;;) {
    size_t n = 0;
    ContentReader::Step step = p_reader.Read(p_pBuffer, p_ulBufferSize, &n);
    // A failed step feeds nothing, even when it read some bytes.
    if (step == ContentReader::Step::Failed) return false;
    if (n != 0) p_feed(p_pBuffer, static_cast<uint32_t>(n));
    if (step == ContentReader::Step::Done) return true;
    if (p_stopping()) return false;
  }
}

// Runs the content p_produce delivers through a one-stream engine, fresh for the
// file, and copies its state words out when the content was complete.
template <class Hash, typename Produce>
bool DigestWith(Hash& p_hash, uint32_t* p_aulHash, Produce& p_produce) {
  // Starts the engine fresh for each file. EndData runs even when the content was incomplete, but
  // the words are copied only on success, so p_aulHash keeps its earlier value after a failure.
  p_hash.BeginData();
  bool ok = p_produce([&p_hash](const void* p_p, uint32_t p_n) { p_hash.ProcessData(p_p, p_n); });
  p_hash.EndData();
  if (ok) std::memcpy(p_aulHash, p_hash.m_aulState, sizeof(p_hash.m_aulState));
  return ok;
}

}  // namespace

template <typename Produce>
bool ChecksumCalculator::Digest(uint32_t* p_aulHash, Produce p_produce) const {
  // The CRC uses the one engine built in the constructor. It fills word 0 and zeroes words 1 to 3,
  // so the words that follow the CRC are always defined.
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
  // SHA-256 and MD5 engines are made on the stack for each call, so one digest leaves nothing
  // behind for the next.
  if (m_cType == u's') {
    CHashSHA256 sha;
    return DigestWith(sha, p_aulHash, p_produce);
  }
  CHashMD5 md5;
  return DigestWith(md5, p_aulHash, p_produce);
}

// A worker's digest: a calculator of its own, reading in the worker's chunks.
class CalculatorDigest : public FileDigest {
 public:
  // Its calculator has one worker, so it has no pipeline and no second buffer, and it reads in
  // chunks of p_nChunk.
  CalculatorDigest(char16_t p_cType, uint32_t p_nChunk) : m_calculator(p_cType, 1, p_nChunk) {}

  void OfContent(const unsigned char* p_pContent, size_t p_nSize, uint32_t* p_aulHash) override {
    // Content already in memory is fed in a single call and always counts as complete.
    m_calculator.Digest(p_aulHash, [p_pContent, p_nSize](auto p_feed) {
      p_feed(p_pContent, static_cast<uint32_t>(p_nSize));
      return true;
    });
  }
  bool OfEntry(const DirectoryHandle* p_pDirectory, const char16_t* p_strName, const _WIN32_FIND_DATA_EXW* p_pData,
               uint32_t* p_aulHash, const std::atomic<bool>* p_pbCancel, bool* p_pbNoDescriptor) override {
    // Passes no host but the worker's cancel flag, together with p_pbNoDescriptor, so an open that
    // finds no free descriptor fails at once instead of waiting for one.
    return m_calculator.Calculate(p_pDirectory, p_strName, p_pData, p_aulHash, nullptr, p_pbCancel, nullptr, p_pbNoDescriptor);
  }

 private:
  ChecksumCalculator m_calculator;
};

ChecksumCalculator::ChecksumCalculator(char16_t p_cType, uint32_t p_nWorkers, uint32_t p_nBufferSize)
    : m_cType(p_cType) {
  // Kinds that read no content allocate nothing: the buffers stay null and there is no pipeline.
  if (!ReadsContent()) return;
  std::unique_ptr<CCRC<unsigned int>> crc;
  if (m_cType == u'c') {
    crc = std::make_unique<CCRC<unsigned int>>(0x04C11DB7u, nullptr);
    // Builds the table once here; the destructor destroys it before deleting the engine.
    crc->BuildTable();
  }
  using Block = std::unique_ptr<unsigned char, decltype(&std::free)>;
  Block buffer(static_cast<unsigned char*>(CheckedMalloc(p_nBufferSize)), &std::free);
  Block second(nullptr, &std::free);
  if (p_nWorkers > 1) {
    second.reset(static_cast<unsigned char*>(CheckedMalloc(p_nBufferSize)));
    const char16_t kind = m_cType;
    // Each worker gets twice this calculator's buffer size, and the factory chooses the kind of
    // worker from the checksum kind.
    m_pPipeline = std::make_unique<ScanPipeline>(
        p_nWorkers, 2ull * p_nBufferSize, [kind](size_t p_nBytes) -> std::unique_ptr<ScanPipeline::Worker> {
          if (kind == u'm') return MakeMd5LanesWorker(p_nBytes);
          if (kind == u's') return MakeSha256LanesWorker(p_nBytes);
          return MakeFileWorker(
              [kind](uint32_t p_nChunk) { return std::make_unique<CalculatorDigest>(kind, p_nChunk); }, p_nBytes);
        });
  }
  m_pBuffer = buffer.release();
  m_pSecondBuffer = second.release();
  m_ulBufferSize = p_nBufferSize;
  m_pCRC = crc.release();
}

ChecksumCalculator::~ChecksumCalculator() {
  // Tears down the pipeline before anything else this calculator owns is freed.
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
  // When Take answers true, ok holds the outcome of the entry; otherwise the file is read on this
  // thread.
  if (m_pPipeline != nullptr && m_pPipeline->Take(p_pData, p_aulHash, p_pHost, &ok)) return ok;
  return Calculate(p_pDirectory, p_strName, p_pData, p_aulHash, p_pHost, nullptr);
}

bool ChecksumCalculator::Calculate(const DirectoryHandle* p_pDirectory, const char16_t* p_strName,
                                   const _WIN32_FIND_DATA_EXW* p_pData, uint32_t* p_aulHash, Host* p_pHost,
                                   const std::atomic<bool>* p_pbCancel, HRESULT* p_phrFailure,
                                   bool* p_pbNoDescriptor) const {
  auto stopping = [p_pHost, p_pbCancel] {
    return (p_pHost != nullptr && p_pHost->IsStopping()) ||
           (p_pbCancel != nullptr && p_pbCancel->load(std::memory_order_relaxed));
  };
  ContentReader reader;
  // The last argument is true only for a read without p_pbNoDescriptor, whose open waits for a
  // descriptor. Digest runs only when Open succeeded.
  const bool ok = reader.Open(p_pDirectory, p_strName, p_pData, m_bFollowLink, p_pbNoDescriptor == nullptr) &&
                  Digest(p_aulHash, [this, &reader, &stopping](auto p_feed) {
                    return ReadContent(reader, m_pBuffer, m_pSecondBuffer, m_ulBufferSize, stopping, p_feed);
                  });
  // Lets the worker tell a shortage of descriptors apart from other failures.
  if (!ok && p_pbNoDescriptor != nullptr) *p_pbNoDescriptor = reader.LacksDescriptor();
  // A failure without a negative status from the reader, such as a stop between chunks, is
  // reported as ERROR_CANCELLED.
  if (!ok && p_phrFailure != nullptr)
    *p_phrFailure = reader.GetFailure() < 0 ? reader.GetFailure() : HRESULT_FROM_WIN32(ERROR_CANCELLED);
  return ok;
}

}  // namespace Quillet
