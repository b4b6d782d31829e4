// Reads the entries of one level in order, in either form the level holds them
// (Directory): the packed one is decoded, the open one copied from its records. A
// cursor is a few words, copied freely; a copy reads on from where it was made.
#pragma once

#include <cstdint>
#include <cstring>

#include "scan/Directory.h"
#include "scan/Entry.h"
#include "scan/PackedLevel.h"

namespace Quillet {

class LevelCursor {
 public:
  // A cursor at the end of an empty level.
  LevelCursor() = default;
  // p_nWords: the checksum words a file entry of the snapshot carries (a packed level
  // says so itself). p_pLevel may be null, an empty level.
  LevelCursor(const Directory* p_pLevel, uint32_t p_nWords) : m_pLevel(p_pLevel), m_nWords(p_nWords) {
    if (p_pLevel != nullptr) {
      m_pNext = p_pLevel->GetPacked();
      m_pMeta = p_pLevel->GetPackedMetadata();
    }
  }

  // Fills p_entry with the next entry and moves past it; false at the end.
  bool Next(Entry& p_entry) {
    if (m_pLevel == nullptr || m_nIndex >= m_pLevel->GetCount()) return false;
    ++m_nIndex;
    if (m_pNext != nullptr) {
      m_pNext = UnpackEntry(m_pNext, &m_pMeta, m_pLevel->GetPackedWords(), m_prev, p_entry);
    } else {
      FromRecord(m_pLevel->m_aItems[m_nIndex - 1], p_entry);
    }
    return true;
  }

  // When this cursor and p_other are both at a packed file entry that is the same in
  // both, byte for byte (its metadata record too), after entries that leave the same
  // differences' bases: moves both past it and returns true. The entries then have the
  // same name, size, times, attributes, words and metadata, whatever their kind;
  // nothing is decoded. A file that could not be read is never passed over: its
  // content was not compared.
  bool SkipSameFile(LevelCursor& p_other) {
    if (m_pNext == nullptr || p_other.m_pNext == nullptr || AtEnd() || p_other.AtEnd() ||
        m_pLevel->GetPackedWords() != p_other.m_pLevel->GetPackedWords() || !(m_prev == p_other.m_prev) ||
        (m_pMeta == nullptr) != (p_other.m_pMeta == nullptr))
      return false;
    PackedPrevious prev = m_prev;
    const uint8_t* meta = m_pMeta;
    size_t compared = 0;
    size_t metaCompared = 0;
    bool notRead = false;
    const uint8_t* next = SkipEntry(m_pNext, &meta, m_pLevel->GetPackedWords(), prev, &compared, &metaCompared, &notRead);
    if ((prev.ulAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || notRead ||
        std::memcmp(m_pNext, p_other.m_pNext, compared) != 0 ||
        (metaCompared != 0 && std::memcmp(m_pMeta, p_other.m_pMeta, metaCompared) != 0))
      return false;
    m_pNext = next;
    m_pMeta = meta;
    p_other.m_pNext += compared;
    if (p_other.m_pMeta != nullptr) p_other.m_pMeta += metaCompared;
    m_prev = prev;
    p_other.m_prev = prev;
    ++m_nIndex;
    ++p_other.m_nIndex;
    return true;
  }

  bool AtEnd() const { return m_pLevel == nullptr || m_nIndex >= m_pLevel->GetCount(); }

 private:
  void FromRecord(const Directory::stcItem& p_item, Entry& p_entry) const;

  const Directory* m_pLevel = nullptr;
  const uint8_t* m_pNext = nullptr;  // the packed form: the next entry's first byte
  const uint8_t* m_pMeta = nullptr;  // and its metadata record's, where the level has them
  uint32_t m_nWords = 0;
  uint32_t m_nIndex = 0;
  PackedPrevious m_prev;
};

}  // namespace Quillet
