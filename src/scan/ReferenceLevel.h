// An earlier snapshot of the same tree, used by a scan to skip the content of files
// that evidently did not change. The scan walks each level of the reference in step
// with the level it reads: both are in the entry order, so a lookup only ever moves
// forward and a whole level costs one pass over both.
#pragma once

#include <cstdint>

#include "scan/Directory.h"

namespace Quillet {

class State;

class ReferenceLevel {
 public:
  // A level without a counterpart in the reference: every lookup finds nothing.
  ReferenceLevel() = default;
  explicit ReferenceLevel(const Directory* p_pDirectory) : m_pDirectory(p_pDirectory) {}

  // The level of root p_ulRootId in p_pReference when that root has the path
  // p_strRootPath; otherwise a level that finds nothing.
  static ReferenceLevel ForRoot(const State* p_pReference, uint32_t p_ulRootId, const char16_t* p_strRootPath);

  // The reference's entry whose name is exactly p_strName, or null. The names of one
  // level must be asked for in the entry order.
  const Directory::stcItem* Find(const char16_t* p_strName);

  // The reference's level below the directory entry p_pKnown (which Find gave), if
  // it was a directory there too.
  static ReferenceLevel Below(const Directory::stcItem* p_pKnown) {
    return ReferenceLevel(p_pKnown != nullptr ? p_pKnown->pDirectory : nullptr);
  }

 private:
  const Directory* m_pDirectory = nullptr;
  uint32_t m_nNext = 0;
};

// The step before a file's content is read: when the reference entry p_pKnown (null
// when there is none) is a file of the same kind with the same size, last write time
// and creation time, its p_nWords checksum words are copied into p_item, an entry of
// p_level, and the content need not be read. A change that keeps the size and both
// times is not seen this way.
bool ReuseChecksum(const Directory::stcItem* p_pKnown, Directory::stcItem& p_item, Directory& p_level,
                   uint32_t p_nWords);
// The same test without the copy: whether ReuseChecksum would take the words over.
bool CanReuseChecksum(const Directory::stcItem* p_pKnown, const Directory::stcItem& p_item);

}  // namespace Quillet
