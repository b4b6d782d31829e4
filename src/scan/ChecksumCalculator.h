// The checksum of one file's content for a scan. Kind 'c' is the 32-bit CRC, 'm' MD5;
// kinds 'd' (date) and 'n' (none) read nothing. The content is read in 4 MiB chunks
// through one buffer, and exactly the size recorded in the entry's find record must
// be read. A link's content is its target text; a special file (system bit) is never
// opened and counts as empty. On failure the checksum words stay unchanged.
#pragma once

#include <cstdint>
#include <string>

#include "hash/CRC.h"
#include "platform/WinTypes.h"

namespace Quillet {

class Host;

class ChecksumCalculator {
 public:
  explicit ChecksumCalculator(char16_t p_cType);
  ~ChecksumCalculator();
  ChecksumCalculator(const ChecksumCalculator&) = delete;
  ChecksumCalculator& operator=(const ChecksumCalculator&) = delete;

  // Computes the checksum of the file at p_strPath (its full path) whose record is
  // p_pData into p_aulHash[0..3]. Always true for kinds 'd' and 'n'. When p_pHost is
  // given, a stop it reports between chunks ends the file with false.
  bool CalculateChecksum(const char16_t* p_strPath, const _WIN32_FIND_DATA_EXW* p_pData, uint32_t* p_aulHash,
                         Host* p_pHost = nullptr) const;

  char16_t m_cType;
  CCRC<unsigned int>* m_pCRC = nullptr;
  uint32_t m_ulBufferSize = 0;
  unsigned char* m_pBuffer = nullptr;
  // Set while a file root is processed: a root that is a link is read through it.
  bool m_bFollowLink = false;

 private:
  mutable std::string m_strSystemPath;
};

}  // namespace Quillet
