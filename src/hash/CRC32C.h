// CRC-32C (Castagnoli): the reflected polynomial 0x82F63B78, start value and final XOR
// all ones, as iSCSI, ext4 and SSE4.2's crc32 instruction compute it. It seals stored
// checksum files; the snapshot's own kind 'c' is the other CRC in CRC.h. It runs on the
// same sliced tables and carry-less folding as that one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hash/CRC.h"

namespace Quillet {

class CCRC32C {
 public:
  CCRC32C();
  ~CCRC32C() { m_crc.DestroyTable(); }
  CCRC32C(const CCRC32C&) = delete;
  CCRC32C& operator=(const CCRC32C&) = delete;

  void Update(const void* p_pData, size_t p_nBytes);
  // The CRC of everything so far; more data may follow.
  uint32_t Get() const { return ~m_crc.m_CRC; }

 private:
  CCRC<uint32_t> m_crc;
};

}  // namespace Quillet
