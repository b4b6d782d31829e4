#include "scan/PackedStore.h"

namespace Quillet {

uint8_t* PackedStore::Take(size_t p_nBytes) {
  if (p_nBytes > m_nFree) {
    // A level larger than a block gets a block of its own; the last block's free end
    // stays in use for the levels after it.
    const bool own = p_nBytes > kBlockBytes / 4;
    const size_t size = own ? p_nBytes : kBlockBytes;
    m_aBlocks.reserve(m_aBlocks.size() + 1);
    std::unique_ptr<uint8_t[]> block(new uint8_t[size]);
    uint8_t* p = block.get();
    m_aBlocks.push_back(std::move(block));
    m_ullBytes += size;
    if (own) return p;
    m_pFree = p;
    m_nFree = size;
  }
  uint8_t* p = m_pFree;
  m_pFree += p_nBytes;
  m_nFree -= p_nBytes;
  return p;
}

}  // namespace Quillet
