// The checksum of one file's content for a scan. Kind 'c' is the 32-bit CRC, 'm' MD5;
// kinds 'd' (date) and 'n' (none) read nothing. The content is read in 4 MiB chunks
// through one buffer, and exactly the size recorded in the entry's find record must
// be read. A link's content is its target text; a special file (system bit) is never
// opened and counts as empty. On failure the checksum words stay unchanged.
#pragma once

#include <cstdint>
#include "hash/CRC.h"
#include "platform/WinTypes.h"

namespace Quillet {

class DirectoryHandle;
class Host;

class ChecksumCalculator {
 public:
  explicit ChecksumCalculator(char16_t p_cType);
  ~ChecksumCalculator();
  ChecksumCalculator(const ChecksumCalculator&) = delete;
  ChecksumCalculator& operator=(const ChecksumCalculator&) = delete;

  // Computes the checksum of the entry p_strName inside the open directory
  // p_pDirectory (or of the file at the full path p_strName when p_pDirectory is
  // null), whose record is p_pData, into p_aulHash[0..3]. Always true for kinds 'd'
  // and 'n'. When p_pHost is given, a stop it reports between chunks ends the file
  // with false. The walk passes the directory handle of the entry's level, so the
  // entry is opened relative to it and its path is never resolved again.
  bool CalculateChecksum(const DirectoryHandle* p_pDirectory, const char16_t* p_strName,
                         const _WIN32_FIND_DATA_EXW* p_pData, uint32_t* p_aulHash, Host* p_pHost = nullptr) const;
  bool CalculateChecksum(const char16_t* p_strPath, const _WIN32_FIND_DATA_EXW* p_pData, uint32_t* p_aulHash,
                         Host* p_pHost = nullptr) const {
    return CalculateChecksum(nullptr, p_strPath, p_pData, p_aulHash, p_pHost);
  }
  // Whether the kind reads the content at all ('c' and 'm').
  bool ReadsContent() const { return m_cType == u'c' || m_cType == u'm'; }

  char16_t m_cType;
  CCRC<unsigned int>* m_pCRC = nullptr;
  uint32_t m_ulBufferSize = 0;
  unsigned char* m_pBuffer = nullptr;
  // Set while a file root is processed: a root that is a link is read through it.
  bool m_bFollowLink = false;
};

}  // namespace Quillet
