// The path of an entry below its root. A record keeps its own name only; its path is
// the path of its level, the separator and the name, so it is built on the way down.
// One buffer serves a whole depth-first walk: the path of every level the walk is in
// stays in the buffer, an entry's path continues its level's in place, and a level is
// known by where its path lies (Span). A record loaded from a file whose stored path
// does not continue its level's path keeps that path whole (RecordHoldsPath); it is
// placed after its level's path instead. So the buffer holds the deepest path at most,
// plus the whole paths of such records on the way down.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/OStringFunctions.h"
#include "platform/PlatformConfig.h"
#include "scan/Directory.h"
#include "scan/Entry.h"

namespace Quillet {

class EntryPath {
 public:
  // Where a path lies in the buffer; a root's level is {0, 0}.
  struct Span {
    uint32_t nStart = 0;
    uint32_t nLength = 0;
  };

  // Makes the entry named p_strName (p_nLength units), of the level at p_level, the
  // current entry; returns where its path lies, to pass as the level of its own
  // entries. p_bHoldsPath: the name is the entry's whole path below its root.
  Span Enter(Span p_level, const char16_t* p_strName, uint32_t p_nLength, bool p_bHoldsPath) {
    const uint32_t levelEnd = p_level.nStart + p_level.nLength;
    m_str.resize(levelEnd);
    if (p_bHoldsPath) {
      m_current.nStart = levelEnd;
    } else {
      m_current.nStart = p_level.nStart;
      if (p_level.nLength != 0) m_str.push_back(kPathSeparator);
    }
    m_str.append(p_strName, p_nLength);
    m_current.nLength = static_cast<uint32_t>(m_str.size()) - m_current.nStart;
    return m_current;
  }
  Span Enter(Span p_level, const Entry& p_entry) {
    return Enter(p_level, p_entry.pName, p_entry.nNameLength, p_entry.bHoldsPath);
  }
  Span Enter(Span p_level, const _WIN32_FIND_DATA_EXW* p_pData) {
    return Enter(p_level, p_pData->cFileName, OStringFunctions::Length(p_pData->cFileName), RecordHoldsPath(p_pData));
  }

  // The path of the level at p_level; valid while the walk is in that level.
  const char16_t* At(Span p_level) const { return m_str.data() + p_level.nStart; }

  // The current entry's path, NUL-terminated, and its length.
  const char16_t* Get() const { return m_str.c_str() + m_current.nStart; }
  uint32_t GetLength() const { return m_current.nLength; }
  // Where the current entry's path lies in the buffer. Its level's path lies before
  // its name at the same place as when that level's directory was the current entry,
  // so a copy of the buffer kept in step needs only the name and separator added.
  uint32_t GetStart() const { return m_current.nStart; }

 private:
  std::u16string m_str;
  Span m_current;
};

}  // namespace Quillet
