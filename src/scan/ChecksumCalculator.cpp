#include "scan/ChecksumCalculator.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "foundation/Memory.h"
#include "hash/MD5.h"
#include "platform/Files.h"
#include "platform/Host.h"

namespace Quillet {

namespace {

constexpr uint32_t kChunkSize = 0x400000;

// Feeds the content of one entry to p_feed chunk by chunk; true when exactly
// p_ullExpected bytes were read and no stop was asked for.
template <typename Feed>
bool ReadContent(const DirectoryHandle* p_pDirectory, const char16_t* p_strName, const _WIN32_FIND_DATA_EXW* p_pData,
                 bool p_bFollowLink, unsigned char* p_pBuffer, uint32_t p_ulBufferSize, Host* p_pHost, Feed p_feed) {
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
  uint64_t total = 0;
  for (;;) {
    size_t n = 0;
    if (file.Read(p_pBuffer, p_ulBufferSize, &n) < 0) return false;
    if (n == 0) break;
    p_feed(p_pBuffer, static_cast<uint32_t>(n));
    total += n;
    if (total > expected) return false;
    if (p_pHost != nullptr && p_pHost->IsStopping()) return false;
  }
  return total == expected;
}

}  // namespace

ChecksumCalculator::ChecksumCalculator(char16_t p_cType) : m_cType(p_cType) {
  if (!ReadsContent()) return;
  std::unique_ptr<CCRC<unsigned int>> crc;
  if (m_cType == u'c') {
    crc = std::make_unique<CCRC<unsigned int>>(0x04C11DB7u, nullptr);
    crc->BuildTable();
  }
  m_pBuffer = static_cast<unsigned char*>(CheckedMalloc(kChunkSize));
  m_ulBufferSize = kChunkSize;
  m_pCRC = crc.release();
}

ChecksumCalculator::~ChecksumCalculator() {
  if (m_pCRC != nullptr) {
    m_pCRC->DestroyTable();
    delete m_pCRC;
  }
  std::free(m_pBuffer);
}

bool ChecksumCalculator::CalculateChecksum(const DirectoryHandle* p_pDirectory, const char16_t* p_strName,
                                           const _WIN32_FIND_DATA_EXW* p_pData, uint32_t* p_aulHash,
                                           Host* p_pHost) const {
  if (!ReadsContent()) return true;

  if (m_cType == u'c') {
    m_pCRC->BeginData(0);
    bool ok = ReadContent(p_pDirectory, p_strName, p_pData, m_bFollowLink, m_pBuffer, m_ulBufferSize, p_pHost,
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
  bool ok = ReadContent(p_pDirectory, p_strName, p_pData, m_bFollowLink, m_pBuffer, m_ulBufferSize, p_pHost,
                        [&md5](const void* p_p, uint32_t p_n) { md5.ProcessData(p_p, p_n); });
  md5.EndData();
  if (!ok) return false;
  std::memcpy(p_aulHash, md5.m_aulState, sizeof(md5.m_aulState));
  return true;
}

}  // namespace Quillet
