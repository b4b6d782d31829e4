// The checksum of one file's content for a scan. Kind 'c' is the 32-bit CRC, 'm' MD5;
// kinds 'd' (date) and 'n' (none) read nothing. The content is read in 4 MiB chunks
// through one buffer, and exactly the size recorded in the entry's find record must
// be read. A link's content is its target text; a special file (system bit) is never
// opened and counts as empty. On failure the checksum words stay unchanged.
//
// With more than one worker, the calculator keeps a pipeline (GetPipeline) that reads
// and hashes the files of each level the walk hands it ahead on worker threads, each
// worker with a calculator of its own; CalculateChecksum then takes the result of its
// entry, in entry order, and the outcome is the same as reading it here.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "hash/CRC.h"
#include "platform/WinTypes.h"
#include "scan/ChecksumKind.h"

namespace Quillet {

class DirectoryHandle;
class Host;
class ScanPipeline;

class ChecksumCalculator {
 public:
  // p_nWorkers: threads that read ahead; 1 reads each file when it is asked for.
  // p_nBufferSize: the read chunk of this calculator's own reads.
  explicit ChecksumCalculator(char16_t p_cType, uint32_t p_nWorkers = 1, uint32_t p_nBufferSize = 0x400000);
  ~ChecksumCalculator();
  ChecksumCalculator(const ChecksumCalculator&) = delete;
  ChecksumCalculator& operator=(const ChecksumCalculator&) = delete;

  // Computes the checksum of the entry p_strName inside the open directory
  // p_pDirectory (or of the file at the full path p_strName when p_pDirectory is
  // null), whose record is p_pData, into p_aulHash (room for kMaxChecksumWords).
  // Always true for kinds 'd' and 'n'. When p_pHost is given, a stop it reports between chunks ends the file
  // with false. The walk passes the directory handle of the entry's level, so the
  // entry is opened relative to it and its path is never resolved again.
  bool CalculateChecksum(const DirectoryHandle* p_pDirectory, const char16_t* p_strName,
                         const _WIN32_FIND_DATA_EXW* p_pData, uint32_t* p_aulHash, Host* p_pHost = nullptr) const;
  bool CalculateChecksum(const char16_t* p_strPath, const _WIN32_FIND_DATA_EXW* p_pData, uint32_t* p_aulHash,
                         Host* p_pHost = nullptr) const {
    return CalculateChecksum(nullptr, p_strPath, p_pData, p_aulHash, p_pHost);
  }
  // Reads the entry once more on this thread, after CalculateChecksum failed, for a
  // scan that passes over what it cannot read: true with the checksum when it reads
  // now; false otherwise, with the system's status of the failure in *p_phrFailure
  // (ContentReader::GetFailure; ERROR_CANCELLED for a stop).
  bool CalculateAgain(const DirectoryHandle* p_pDirectory, const char16_t* p_strName,
                      const _WIN32_FIND_DATA_EXW* p_pData, uint32_t* p_aulHash, Host* p_pHost,
                      HRESULT* p_phrFailure) const {
    return Calculate(p_pDirectory, p_strName, p_pData, p_aulHash, p_pHost, nullptr, p_phrFailure);
  }
  // Whether the kind reads the content at all ('c' and 'm').
  bool ReadsContent() const { return ChecksumKindOf(m_cType).bReadsContent; }

  // The pipeline that reads and hashes ahead, while workers are in use; null otherwise.
  // The walk hands it its levels (WalkAhead).
  ScanPipeline* GetPipeline() const { return m_pPipeline.get(); }

  char16_t m_cType;
  CCRC<unsigned int>* m_pCRC = nullptr;
  uint32_t m_ulBufferSize = 0;
  unsigned char* m_pBuffer = nullptr;
  // Set while a file root is processed: a root that is a link is read through it.
  bool m_bFollowLink = false;

 private:
  friend class CalculatorDigest;
  // The read itself, on whichever thread: a stop comes from p_pHost, or on a worker
  // from p_pbCancel. With p_pbNoDescriptor (a worker's), an open that finds no
  // descriptor free fails at once and says so there; otherwise it waits for one.
  bool Calculate(const DirectoryHandle* p_pDirectory, const char16_t* p_strName, const _WIN32_FIND_DATA_EXW* p_pData,
                 uint32_t* p_aulHash, Host* p_pHost, const std::atomic<bool>* p_pbCancel,
                 HRESULT* p_phrFailure = nullptr, bool* p_pbNoDescriptor = nullptr) const;

  // The checksum of the content p_produce delivers: it is called with a feed, which it
  // calls with each piece (pointer, length) in order, and answers whether the content
  // was complete. On success p_aulHash holds the checksum words.
  template <typename Produce>
  bool Digest(uint32_t* p_aulHash, Produce p_produce) const;

  // With workers: a second buffer, so that a long file's reads overlap its hashing.
  unsigned char* m_pSecondBuffer = nullptr;
  std::unique_ptr<ScanPipeline> m_pPipeline;
};

}  // namespace Quillet
