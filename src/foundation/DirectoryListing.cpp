/*
 * Records a directory's entries into one growable buffer so they can be replayed later. Record
 * reads until the reader ends, a cancel or stop is seen, or the byte cap would be passed, and
 * keeps in m_hEnd why it stopped. Next walks the buffer by a position the caller holds and returns
 * that status once it is past the last entry. This tells the reader of the listing whether it was
 * cut short.
 */
#include "foundation/DirectoryListing.h"

#include <cstdlib>
#include <cstring>

#include "foundation/Memory.h"

namespace Quillet {

namespace {

constexpr size_t kFirstCapacity = 16 * 1024;

// Entries start on an 8-byte boundary, as their head's words need.
constexpr size_t Rounded(size_t p_n) { return (p_n + 7) & ~static_cast<size_t>(7); }

}  // namespace

DirectoryListing::~DirectoryListing() { std::free(m_pBuffer); }

void DirectoryListing::Record(DirectoryReader& p_reader, const DirectoryHandle& p_directory,
                              const std::atomic<bool>* p_pbCancel, const std::function<bool()>* p_pStopping,
                              size_t p_nMaxBytes) {
  m_nSize = 0;
  m_nCount = 0;
  m_hEnd = p_reader.Open(p_directory);
  if (m_hEnd < 0) return;
  DirectoryEntry entry;
  for (;;) {
    if ((p_pbCancel != nullptr && p_pbCancel->load(std::memory_order_relaxed)) ||
        (p_pStopping != nullptr && m_nCount != 0 && m_nCount % kStopInterval == 0 && (*p_pStopping)())) {
      m_hEnd = HRESULT_FROM_WIN32(ERROR_CANCELLED);
      break;
    }
    m_hEnd = p_reader.Next(&entry);
    if (m_hEnd != S_OK) break;
    try {
      if (!Append(entry, p_nMaxBytes)) {
        m_hEnd = HRESULT_FROM_WIN32(ERROR_CANCELLED);
        break;
      }
    } catch (...) {
      p_reader.Close();
      throw;
    }
  }
  p_reader.Close();
}

bool DirectoryListing::Append(const DirectoryEntry& p_entry, size_t p_nMaxBytes) {
  const size_t nameBytes = static_cast<size_t>(p_entry.nNameLength) * sizeof(char16_t);
  // Each record is the head plus the name's units, rounded up to a multiple of 8; for example, 26
  // bytes take 32.
  const size_t bytes = Rounded(sizeof(Head) + nameBytes);
  if (m_nSize + bytes > p_nMaxBytes) return false;
  if (m_nSize + bytes > m_nCapacity) {
    // Capacity starts at 16 KiB and doubles until the record fits, then is capped at p_nMaxBytes.
    // The cap still holds the record because the check above passed.
    size_t capacity = m_nCapacity == 0 ? kFirstCapacity : 2 * m_nCapacity;
    while (capacity < m_nSize + bytes) capacity *= 2;
    if (capacity > p_nMaxBytes) capacity = p_nMaxBytes;
    void* grown = std::realloc(m_pBuffer, capacity);
    if (grown == nullptr) throw std::bad_alloc();
    m_pBuffer = static_cast<uint8_t*>(grown);
    m_nCapacity = capacity;
  }
  uint8_t* at = m_pBuffer + m_nSize;
  const Head head{p_entry.data, p_entry.nNameLength, p_entry.meta};
  std::memcpy(at, &head, sizeof(head));
  std::memcpy(at + sizeof(Head), p_entry.pName, nameBytes);
  m_nSize += bytes;
  ++m_nCount;
  return true;
}

HRESULT DirectoryListing::Next(size_t* p_pnPosition, DirectoryEntry* p_pEntry) const {
  const size_t at = *p_pnPosition;
  if (at >= m_nSize) return m_hEnd;
  const Head* head = reinterpret_cast<const Head*>(m_pBuffer + at);
  p_pEntry->data = head->data;
  p_pEntry->nNameLength = head->nNameLength;
  p_pEntry->meta = head->meta;
  p_pEntry->pName = reinterpret_cast<const char16_t*>(m_pBuffer + at + sizeof(Head));
  *p_pnPosition = at + Rounded(sizeof(Head) + static_cast<size_t>(head->nNameLength) * sizeof(char16_t));
  return S_OK;
}

}  // namespace Quillet
