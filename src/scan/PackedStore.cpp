#include "scan/PackedStore.h"

#include <new>
#include <utility>

#include "platform/VirtualMemory.h"

namespace Quillet {

PackedStore::~PackedStore() {
  for (const Block& block : m_aBlocks) VirtualRelease(block.pBase, block.nBytes);
}

uint8_t* PackedStore::Take(size_t p_nBytes) {
  if (p_nBytes > m_nReserved) {
    const size_t page = GetPageSize();
    // A level larger than a quarter block gets a block of its own; the last block's
    // free end stays in use for the levels after it.
    const bool own = p_nBytes > kBlockBytes / 4;
    const size_t size = own ? (p_nBytes + page - 1) / page * page : kBlockBytes;
    m_aBlocks.reserve(m_aBlocks.size() + 1);
    void* base = VirtualReserve(size);
    if (base == nullptr) throw std::bad_alloc();
    m_aBlocks.push_back({base, size});
    if (own) {
      if (VirtualCommit(base, size) < 0) throw std::bad_alloc();
      m_ullBytes += size;
      return static_cast<uint8_t*>(base);
    }
    m_pFree = static_cast<uint8_t*>(base);
    m_nReserved = size;
    m_nCommitted = 0;
  }
  if (p_nBytes > m_nCommitted) {
    // The committed end is on a page boundary, and so is the block's end.
    size_t step = (p_nBytes - m_nCommitted + kCommitStep - 1) / kCommitStep * kCommitStep;
    if (step > m_nReserved - m_nCommitted) step = m_nReserved - m_nCommitted;
    if (VirtualCommit(m_pFree + m_nCommitted, step) < 0) throw std::bad_alloc();
    m_nCommitted += step;
    m_ullBytes += step;
  }
  uint8_t* p = m_pFree;
  m_pFree += p_nBytes;
  m_nCommitted -= p_nBytes;
  m_nReserved -= p_nBytes;
  return p;
}

void PackedStore::Swap(PackedStore& p_other) {
  std::swap(m_aBlocks, p_other.m_aBlocks);
  std::swap(m_pFree, p_other.m_pFree);
  std::swap(m_nCommitted, p_other.m_nCommitted);
  std::swap(m_nReserved, p_other.m_nReserved);
  std::swap(m_ullBytes, p_other.m_ullBytes);
}

void PackedStore::Absorb(PackedStore& p_other) {
  // The free end stays this store's own; the other's blocks are only kept.
  m_aBlocks.insert(m_aBlocks.end(), p_other.m_aBlocks.begin(), p_other.m_aBlocks.end());
  m_ullBytes += p_other.m_ullBytes;
  p_other.m_aBlocks.clear();
  PackedStore empty;
  p_other.Swap(empty);
}

}  // namespace Quillet
