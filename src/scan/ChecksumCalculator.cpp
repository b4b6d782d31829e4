#include "scan/ChecksumCalculator.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>

#include "foundation/Memory.h"
#include "foundation/Path.h"
#include "hash/MD5.h"
#include "platform/Files.h"
#include "platform/Host.h"
#include "scan/Directory.h"
#include "scan/OverlappedRead.h"
#include "scan/ScanPipeline.h"

namespace Quillet {

namespace {

// Feeds the content of one entry to p_feed chunk by chunk; true when exactly
// p_ullExpected bytes were read and p_stopping() never answered true. With p_pSecond,
// a file longer than two buffers is read on a helper thread while the caller feeds
// (ReadOverlapped).
template <typename Stopping, typename Feed>
bool ReadContent(const DirectoryHandle* p_pDirectory, const char16_t* p_strName, const _WIN32_FIND_DATA_EXW* p_pData,
                 bool p_bFollowLink, unsigned char* p_pBuffer, unsigned char* p_pSecond, uint32_t p_ulBufferSize,
                 Stopping p_stopping, Feed p_feed) {
  uint64_t expected = FindDataSize(p_pData);
  if ((p_pData->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // One byte more than expected shows a target that grew.
    if (expected >= p_ulBufferSize) return false;
    size_t length = 0;
    if (ReadLink(p_pDirectory, p_strName, p_pBuffer, static_cast<size_t>(expected) + 1, &length) < 0)
      return false;
    p_feed(p_pBuffer, static_cast<uint32_t>(length));
    return length == expected;
  }
  if ((p_pData->dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) != 0) return expected == 0;
  FileReader file;
  if (file.Open(p_pDirectory, p_strName, p_bFollowLink) < 0) return false;
  if (p_pSecond != nullptr && expected / 2 > p_ulBufferSize) {
    unsigned char* const buffers[2] = {p_pBuffer, p_pSecond};
    try {
      uint64_t read = 0;
      bool ok = ReadOverlapped(
          file, buffers, p_ulBufferSize, expected, p_stopping,
          [&p_feed](const unsigned char* p_p, size_t p_n) { p_feed(p_p, static_cast<uint32_t>(p_n)); }, &read);
      return ok && read == expected;
    } catch (const std::system_error&) {
      // No helper thread to be had (nothing was read yet): read on this one.
    }
  }
  uint64_t total = 0;
  for (;;) {
    size_t n = 0;
    if (file.Read(p_pBuffer, p_ulBufferSize, &n) < 0) return false;
    if (n == 0) break;
    p_feed(p_pBuffer, static_cast<uint32_t>(n));
    total += n;
    if (total > expected) return false;
    if (p_stopping()) return false;
  }
  return total == expected;
}

}  // namespace

// A read-ahead thread's own calculator, with a buffer of the pipeline's chunk size.
class ChecksumWorker : public ScanPipeline::Worker {
 public:
  ChecksumWorker(char16_t p_cType, size_t p_nChunk) : m_calculator(p_cType, 1, static_cast<uint32_t>(p_nChunk)) {}
  bool Run(const DirectoryHandle& p_directory, const _WIN32_FIND_DATA_EXW* p_pData, uint32_t* p_aulHash,
           const std::atomic<bool>& p_bCancel) override {
    // Inside its level's directory the entry is its last name component.
    return m_calculator.Calculate(&p_directory, Path::PathFindFileNameW(p_pData->cFileName), p_pData, p_aulHash,
                                  nullptr, &p_bCancel);
  }

 private:
  ChecksumCalculator m_calculator;
};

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
    m_pPipeline = std::make_unique<ScanPipeline>(p_nWorkers, 2ull * p_nBufferSize, [kind](size_t p_nChunk) {
      return std::make_unique<ChecksumWorker>(kind, p_nChunk);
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
  if (m_cType == u'c') {
    m_pCRC->BeginData(0);
    bool ok = ReadContent(p_pDirectory, p_strName, p_pData, m_bFollowLink, m_pBuffer, m_pSecondBuffer, m_ulBufferSize,
                          stopping,
                          [this](const void* p_p, uint32_t p_n) { m_pCRC->ProcessData(p_p, p_n); });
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
  bool ok = ReadContent(p_pDirectory, p_strName, p_pData, m_bFollowLink, m_pBuffer, m_pSecondBuffer, m_ulBufferSize,
                          stopping,
                        [&md5](const void* p_p, uint32_t p_n) { md5.ProcessData(p_p, p_n); });
  md5.EndData();
  if (!ok) return false;
  std::memcpy(p_aulHash, md5.m_aulState, sizeof(md5.m_aulState));
  return true;
}

}  // namespace Quillet
