// An earlier snapshot of the same tree, used by a scan to skip the content of files
// that evidently did not change. The scan walks each level of the reference in step
// with the level it reads: both are in the entry order, so a lookup only ever moves
// forward and a whole level costs one pass over both.
#pragma once

#include <cstdint>

#include "scan/Directory.h"
#include "scan/Entry.h"
#include "scan/LevelCursor.h"

namespace Quillet {

class State;

class ReferenceLevel {
 public:
  // A level without a counterpart in the reference: every lookup finds nothing.
  ReferenceLevel() = default;
  // p_nWords: the checksum words a file entry of the reference carries.
  ReferenceLevel(const Directory* p_pDirectory, uint32_t p_nWords) : m_cursor(p_pDirectory, p_nWords), m_nWords(p_nWords) {}
  // A copy looks up from where the original stands, on its own.
  ReferenceLevel(const ReferenceLevel& p_other) : m_cursor(p_other.m_cursor), m_nWords(p_other.m_nWords) {}
  ReferenceLevel& operator=(const ReferenceLevel& p_other) {
    m_cursor = p_other.m_cursor;
    m_nWords = p_other.m_nWords;
    m_bPeeked = false;
    return *this;
  }

  // The level of root p_ulRootId in p_pReference when that root has the path
  // p_strRootPath; otherwise a level that finds nothing.
  static ReferenceLevel ForRoot(const State* p_pReference, uint32_t p_ulRootId, const char16_t* p_strRootPath);

  // The reference's entry whose name is exactly p_strName, or null; valid until the
  // next lookup. The names of one level must be asked for in the entry order.
  const Entry* Find(const char16_t* p_strName);

  // The reference's level below the directory entry p_pKnown (which Find gave), if
  // it was a directory there too.
  ReferenceLevel Below(const Entry* p_pKnown) const {
    return p_pKnown != nullptr && p_pKnown->IsDirectory() ? ReferenceLevel(p_pKnown->pDirectory, m_nWords)
                                                          : ReferenceLevel();
  }

 private:
  LevelCursor m_cursor;  // at the first entry not yet passed
  uint32_t m_nWords = 0;
  // m_head holds the entry at m_cursor, and m_afterHead the cursor past it.
  bool m_bPeeked = false;
  Entry m_head;
  LevelCursor m_afterHead;
  Entry m_match;  // a later entry of the same name but for case
};

// The step before a file's content is read: when the reference entry p_pKnown (null
// when there is none) is a file of the same kind with the same size, last write time
// and creation time, and, where both snapshots recorded them, the same change time,
// inode and device, its p_nWords checksum words are copied into p_item, an entry of
// p_level, and the content need not be read. Where the change time is not recorded (or
// anyone who may write attributes can set it, as on Windows), a change that keeps the
// size and both times is not seen this way.
bool ReuseChecksum(const Entry* p_pKnown, Directory::stcItem& p_item, Directory& p_level, uint32_t p_nWords);
// The same test without the copy: whether ReuseChecksum would take the words over.
bool CanReuseChecksum(const Entry* p_pKnown, const Directory::stcItem& p_item);

}  // namespace Quillet
