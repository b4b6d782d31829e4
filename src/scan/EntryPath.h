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

  // Changes a name, in place, into the form the paths are built in.
  using NameMap = void (*)(char16_t* p_str, uint32_t p_nUnits);

  // Paths in the system's form.
  EntryPath() = default;
  // Paths in another form: p_cSeparator between the components, and each name (or a
  // whole path an entry keeps) through p_pfnMap, when given; p_pfnMap changes
  // separators and backslashes only, so a plain name (Entry) is taken as it is.
  EntryPath(char16_t p_cSeparator, NameMap p_pfnMap) : m_cSeparator(p_cSeparator), m_pfnMap(p_pfnMap) {}

  // Makes the entry named p_strName (p_nLength units), of the level at p_level, the
  // current entry; returns where its path lies, to pass as the level of its own
  // entries. p_bHoldsPath: the name is the entry's whole path below its root.
  // p_bPlain: the name holds no separator of either system, so no map changes it.
  Span Enter(Span p_level, const char16_t* p_strName, uint32_t p_nLength, bool p_bHoldsPath, bool p_bPlain = false) {
    const uint32_t levelEnd = p_level.nStart + p_level.nLength;
    m_str.resize(levelEnd);
    if (p_bHoldsPath) {
      m_current.nStart = levelEnd;
    } else {
      m_current.nStart = p_level.nStart;
      if (p_level.nLength != 0) m_str.push_back(m_cSeparator);
    }
    m_str.append(p_strName, p_nLength);
    if (m_pfnMap != nullptr && !p_bPlain) m_pfnMap(m_str.data() + m_str.size() - p_nLength, p_nLength);
    m_current.nLength = static_cast<uint32_t>(m_str.size()) - m_current.nStart;
    return m_current;
  }
  Span Enter(Span p_level, const Entry& p_entry) {
    return Enter(p_level, p_entry.pName, p_entry.nNameLength, p_entry.bHoldsPath, p_entry.bPlainName);
  }
  Span Enter(Span p_level, const _WIN32_FIND_DATA_EXW* p_pData) {
    return Enter(p_level, p_pData->cFileName, OStringFunctions::Length(p_pData->cFileName), RecordHoldsPath(p_pData));
  }

  // The path of the level at p_level; valid while the walk is in that level.
  const char16_t* At(Span p_level) const { return m_str.data() + p_level.nStart; }

  // The current entry's path, NUL-terminated, and its length.
  const char16_t* Get() const { return m_str.c_str() + m_current.nStart; }
  uint32_t GetLength() const { return m_current.nLength; }

 private:
  std::u16string m_str;
  Span m_current;
  char16_t m_cSeparator = kPathSeparator;
  NameMap m_pfnMap = nullptr;
};

}  // namespace Quillet
