// The record arena: find records packed back to back in large reserved regions that
// are committed step by step. A record never moves once written, so the snapshot tree
// holds plain pointers to records. Writers fill GetCurrent() and make the record
// permanent with GetNext(); a slot left without GetNext() is overwritten by the next
// writer. The committed room after the current slot always holds a maximum-size record.
// Records are taken as on a stack: Rewind gives back every record taken since a mark,
// for a writer whose records of a part are no longer needed (a level the scan packed).
#pragma once

#include <cstdint>
#include <new>

#include "foundation/OArray.h"
#include "platform/VirtualMemory.h"
#include "platform/WinTypes.h"

namespace Quillet {

// Record length rule per record type: the bytes a record with an n-unit name takes
// before rounding to 8, and the largest record the arena must keep room for.
template <typename T>
struct ArenaRecordTraits;

template <>
struct ArenaRecordTraits<_WIN32_FIND_DATA_EXW> {
  static constexpr uint32_t kMaxSize = sizeof(_WIN32_FIND_DATA_EXW);
  static uint32_t Length(const _WIN32_FIND_DATA_EXW* p_p) {
    uint32_t n = 0;
    while (n < FIND_DATA_NAME_CAPACITY - 1 && p_p->cFileName[n] != 0) ++n;
    return static_cast<uint32_t>(offsetof(_WIN32_FIND_DATA_EXW, cFileName)) + 2 * n + 2;
  }
  static void ClearName(_WIN32_FIND_DATA_EXW* p_p) { p_p->cFileName[0] = 0; }
};

template <typename T>
class ODirectoryParserMemory {
  using Traits = ArenaRecordTraits<T>;

 public:
  // Throws std::bad_alloc when the first region cannot be reserved or committed.
  ODirectoryParserMemory(uint32_t p_ulMinRegionSize, uint32_t p_ulMinStep)
      : ODirectoryParserMemory(p_ulMinRegionSize, p_ulMinStep, GetPageSize()) {}

  // An arena without a region, for an owner that never takes a record: GetCurrent is
  // null and GetNext fails.
  struct NoRegion {};
  explicit ODirectoryParserMemory(NoRegion) {}

  // The page size is a parameter so that the sizing rules can be tested.
  ODirectoryParserMemory(uint32_t p_ulMinRegionSize, uint32_t p_ulMinStep, size_t p_nPageSize) {
    uint32_t step = static_cast<uint32_t>(p_nPageSize);
    while (step < p_ulMinStep) step *= 2;
    uint32_t region = step;
    while (region < p_ulMinRegionSize) region *= 2;
    m_ulRegionSize = region;
    m_ulStep = step;
    m_pCurrent = static_cast<uint8_t*>(NewRegion());
    if (m_pCurrent == nullptr) throw std::bad_alloc();
    m_ulCommitted = m_ulStep;
    m_ulOffset = 0;
    Traits::ClearName(GetCurrent());
  }

  ODirectoryParserMemory(const ODirectoryParserMemory&) = delete;
  ODirectoryParserMemory& operator=(const ODirectoryParserMemory&) = delete;

  ~ODirectoryParserMemory() {
    VirtualRelease(m_pCurrent, m_ulRegionSize);
    for (uint32_t i = 0; i < m_aPages.GetLength(); ++i) VirtualRelease(m_aPages[i], m_ulRegionSize);
  }

  T* GetCurrent() { return reinterpret_cast<T*>(m_pCurrent + m_ulOffset); }

  // Makes the current record permanent and opens the next slot. Returns null, with the
  // current record not advanced past, when no memory could be committed or reserved.
  T* GetNext() {
    if (m_pCurrent == nullptr) return nullptr;
    uint32_t offset = (m_ulOffset + Traits::Length(GetCurrent()) + 7u) & ~7u;
    if (static_cast<uint64_t>(m_ulCommitted) < static_cast<uint64_t>(offset) + Traits::kMaxSize) {
      if (m_ulCommitted < m_ulRegionSize) {
        if (VirtualCommit(m_pCurrent + m_ulCommitted, m_ulStep) < 0) return nullptr;
        m_ulCommitted += m_ulStep;
      } else {
        void* region = NewRegion();
        if (region == nullptr) return nullptr;
        try {
          m_aPages.Add(m_pCurrent);
        } catch (...) {
          VirtualRelease(region, m_ulRegionSize);
          throw;
        }
        m_pCurrent = static_cast<uint8_t*>(region);
        m_ulCommitted = m_ulStep;
        offset = 0;
      }
    }
    m_ulOffset = offset;
    Traits::ClearName(GetCurrent());
    return GetCurrent();
  }

  // Where the next record will be written.
  struct Mark {
    uint32_t nRegions = 0;
    uint32_t ulOffset = 0;
  };
  Mark GetMark() const { return {m_aPages.GetLength(), m_ulOffset}; }
  // Gives back every record taken since p_mark (taken by GetMark on this arena): the
  // next record is written there again, and the regions begun since are released. The
  // pages committed in the mark's region stay committed for the records to come.
  void Rewind(const Mark& p_mark) {
    if (m_pCurrent == nullptr || p_mark.nRegions > m_aPages.GetLength()) return;
    while (m_aPages.GetLength() > p_mark.nRegions) {
      VirtualRelease(m_pCurrent, m_ulRegionSize);
      // A region was left for the next one only once it was committed whole.
      m_pCurrent = static_cast<uint8_t*>(m_aPages[m_aPages.GetLength() - 1]);
      m_aPages.SetLength(m_aPages.GetLength() - 1);
      m_ulCommitted = m_ulRegionSize;
    }
    m_ulOffset = p_mark.ulOffset;
    Traits::ClearName(GetCurrent());
  }

  // Gives every region back, for an owner that takes no more records: GetCurrent is
  // then null and GetNext fails.
  void Release() {
    VirtualRelease(m_pCurrent, m_ulRegionSize);
    for (uint32_t i = 0; i < m_aPages.GetLength(); ++i) VirtualRelease(m_aPages[i], m_ulRegionSize);
    m_aPages.Release();
    m_pCurrent = nullptr;
    m_ulCommitted = 0;
    m_ulOffset = 0;
  }

  uint32_t GetRegionSize() const { return m_ulRegionSize; }
  uint32_t GetStep() const { return m_ulStep; }
  uint32_t GetOffset() const { return m_ulOffset; }
  uint32_t GetCommitted() const { return m_ulCommitted; }
  const OArray<void*>& GetPages() const { return m_aPages; }

  // Bytes of memory committed in all regions.
  uint64_t GetCommittedBytes() const {
    return static_cast<uint64_t>(m_aPages.GetLength()) * m_ulRegionSize + m_ulCommitted;
  }

 private:
  void* NewRegion() {
    void* region = VirtualReserve(m_ulRegionSize);
    if (region == nullptr) return nullptr;
    if (VirtualCommit(region, m_ulStep) < 0) {
      VirtualRelease(region, m_ulRegionSize);
      return nullptr;
    }
    return region;
  }

  uint32_t m_ulRegionSize = 0;
  uint32_t m_ulStep = 0;
  OArray<void*> m_aPages;
  uint8_t* m_pCurrent = nullptr;
  uint32_t m_ulCommitted = 0;
  uint32_t m_ulOffset = 0;
};

}  // namespace Quillet
