// Where a snapshot keeps its packed levels: large blocks filled back to back, all
// released with the snapshot. A level's bytes are never freed alone, so they take no
// allocator header each and leave no holes behind. The blocks are reserved from the
// system as the record arena's are and committed step by step, each step's pages
// mapped in one call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Quillet {

class PackedStore {
 public:
  PackedStore() = default;
  PackedStore(const PackedStore&) = delete;
  PackedStore& operator=(const PackedStore&) = delete;
  ~PackedStore();

  // Room for p_nBytes that stays where it is until the store is destroyed. Throws
  // std::bad_alloc.
  uint8_t* Take(size_t p_nBytes);

  // Exchanges the blocks of the two stores.
  void Swap(PackedStore& p_other);
  // Takes over the blocks of p_other, which is left empty: what lies in them stays
  // where it is, now kept by this store.
  void Absorb(PackedStore& p_other);

  // Bytes committed in all blocks, used or not.
  uint64_t GetBytes() const { return m_ullBytes; }

 private:
  static constexpr size_t kBlockBytes = 1 << 20;
  // Blocks are committed this much at a time, so the last one holds few unused pages.
  static constexpr size_t kCommitStep = 64 << 10;

  struct Block {
    void* pBase;
    size_t nBytes;
  };
  std::vector<Block> m_aBlocks;
  uint8_t* m_pFree = nullptr;  // the unused end of the last block
  size_t m_nCommitted = 0;     // committed bytes from m_pFree on
  size_t m_nReserved = 0;      // reserved bytes from m_pFree on, the committed ones too
  uint64_t m_ullBytes = 0;     // committed bytes of all blocks
};

}  // namespace Quillet
