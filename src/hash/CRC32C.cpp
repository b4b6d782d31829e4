/*
 * Keeps a CCRC engine on its own tables, started at all ones; Get inverts the register.
 */
#include "hash/CRC32C.h"

#include <algorithm>

namespace Quillet {

CCRC32C::CCRC32C() : m_crc(0x82F63B78u, nullptr) {
  m_crc.BuildTable();
  m_crc.BeginData(0xFFFFFFFFu);
}

void CCRC32C::Update(const void* p_pData, size_t p_nBytes) {
  const uint8_t* p = static_cast<const uint8_t*>(p_pData);
  while (p_nBytes > 0) {
    // ProcessData takes a 32-bit length, so longer input goes in pieces of at most 2^30 bytes.
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(p_nBytes, 1u << 30));
    m_crc.ProcessData(p, n);
    p += n;
    p_nBytes -= n;
  }
}

}  // namespace Quillet
