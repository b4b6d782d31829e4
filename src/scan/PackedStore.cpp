#include "scan/PackedStore.h"

#include <new>

#include "platform/VirtualMemory.h"

namespace Quillet {

PackedStore::~PackedStore() {
  for (const Block& block : m_aBlocks) VirtualRelease(block.pBase, block.nBytes);
}

uint8_t* PackedStore::Take(size_t p_nBytes) {
  if (p_nBytes > m_nFree) {
    // A level larger than a quarter block gets a block of its own; the last block's
    // free end stays in use for the levels after it.
    const bool own = p_nBytes > kBlockBytes / 4;
    const size_t size = own ? (p_nBytes + GetPageSize() - 1) / GetPageSize() * GetPageSize() : kBlockBytes;
    m_aBlocks.reserve(m_aBlocks.size() + 1);
    void* base = VirtualReserve(size);
    if (base == nullptr) throw std::bad_alloc();
    if (VirtualCommit(base, size) < 0) {
      VirtualRelease(base, size);
      throw std::bad_alloc();
    }
    m_aBlocks.push_back({base, size});
    m_ullBytes += size;
    uint8_t* p = static_cast<uint8_t*>(base);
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
