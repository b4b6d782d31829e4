// The find records of one complete, sorted directory level, as the helpers see it.
// The walk's entries hold more beside the record pointer (checksum words, the child
// level); the helpers need only the records, so they take a view that steps over the
// walk's own entry type and never name it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/WinTypes.h"

namespace Quillet {

class LevelEntries {
 public:
  LevelEntries() = default;
  // A level whose m_aItems hold entries with a pFindData member.
  template <typename Level>
  static LevelEntries Of(const Level& p_level) {
    LevelEntries entries;
    entries.m_nCount = p_level.m_aItems.GetLength();
    if (entries.m_nCount != 0) {
      entries.m_pFirst = reinterpret_cast<const unsigned char*>(&p_level.m_aItems.GetData()->pFindData);
      entries.m_nStride = sizeof(*p_level.m_aItems.GetData());
    }
    return entries;
  }

  uint32_t GetCount() const { return m_nCount; }
  const _WIN32_FIND_DATA_EXW* operator[](uint32_t p_nIndex) const {
    return *reinterpret_cast<_WIN32_FIND_DATA_EXW* const*>(m_pFirst + p_nIndex * m_nStride);
  }

 private:
  const unsigned char* m_pFirst = nullptr;
  size_t m_nStride = 0;
  uint32_t m_nCount = 0;
};

}  // namespace Quillet
