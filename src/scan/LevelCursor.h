// Reads the entries of one level in order, in either form the level holds them
// (Directory): the packed one is decoded, the open one copied from its records. A
// cursor is a few words, copied freely; a copy reads on from where it was made.
#pragma once

#include <cstdint>

#include "scan/Directory.h"
#include "scan/Entry.h"
#include "scan/PackedLevel.h"

namespace Quillet {

class LevelCursor {
 public:
  // A cursor at the end of an empty level.
  LevelCursor() = default;
  // p_nWords: the checksum words a file entry of the snapshot carries. p_pLevel may be
  // null, an empty level.
  LevelCursor(const Directory* p_pLevel, uint32_t p_nWords) : m_pLevel(p_pLevel), m_nWords(p_nWords) {
    if (p_pLevel != nullptr) m_pNext = p_pLevel->GetPacked();
  }

  // Fills p_entry with the next entry and moves past it; false at the end.
  bool Next(Entry& p_entry) {
    if (m_pLevel == nullptr || m_nIndex >= m_pLevel->GetCount()) return false;
    ++m_nIndex;
    if (m_pNext != nullptr) {
      m_pNext = UnpackEntry(m_pNext, m_pLevel->GetPackedWords(), m_prev, p_entry);
    } else {
      FromRecord(m_pLevel->m_aItems[m_nIndex - 1], p_entry);
    }
    return true;
  }

  bool AtEnd() const { return m_pLevel == nullptr || m_nIndex >= m_pLevel->GetCount(); }
  // Entries read so far.
  uint32_t GetIndex() const { return m_nIndex; }

 private:
  void FromRecord(const Directory::stcItem& p_item, Entry& p_entry) const;

  const Directory* m_pLevel = nullptr;
  const uint8_t* m_pNext = nullptr;  // the packed form: the next entry's first byte
  uint32_t m_nWords = 0;
  uint32_t m_nIndex = 0;
  PackedPrevious m_prev;
};

}  // namespace Quillet
