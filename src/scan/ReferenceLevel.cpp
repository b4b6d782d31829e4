#include "scan/ReferenceLevel.h"

#include <cstring>

#include "foundation/OStringFunctions.h"
#include "scan/State.h"

namespace Quillet {

namespace {

bool SameName(const char16_t* p_a, const char16_t* p_b) {
  for (; *p_a == *p_b; ++p_a, ++p_b)
    if (*p_a == 0) return true;
  return false;
}

// The attribute bits that make an entry another kind of thing: directory, link,
// special file.
constexpr uint32_t kKindBits = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_SYSTEM;

}  // namespace

ReferenceLevel ReferenceLevel::ForRoot(const State* p_pReference, uint32_t p_ulRootId, const char16_t* p_strRootPath) {
  if (p_pReference == nullptr || p_ulRootId >= p_pReference->m_aCheckItems.GetLength()) return ReferenceLevel();
  const State::stcCheckItem& root = p_pReference->m_aCheckItems[p_ulRootId];
  if (!SameName(root.strRootPath.GetString(), p_strRootPath)) return ReferenceLevel();
  return ReferenceLevel(root.pDirectory);
}

const Directory::stcItem* ReferenceLevel::Find(const char16_t* p_strName) {
  if (m_pDirectory == nullptr) return nullptr;
  const uint32_t n = m_pDirectory->m_aItems.GetLength();
  while (m_nNext < n && _wcsicmp(m_pDirectory->m_aItems[m_nNext].pFindData->cFileName, p_strName) < 0) ++m_nNext;
  // Names that differ in the case of ASCII letters alone sort together in no fixed
  // order: the exact one is searched among them, and the cursor stays at the first.
  for (uint32_t k = m_nNext; k < n; ++k) {
    const char16_t* name = m_pDirectory->m_aItems[k].pFindData->cFileName;
    if (_wcsicmp(name, p_strName) != 0) break;
    if (SameName(name, p_strName)) return &m_pDirectory->m_aItems[k];
  }
  return nullptr;
}

bool ReuseChecksum(const Directory::stcItem* p_pKnown, Directory::stcItem& p_item, Directory& p_level,
                   uint32_t p_nWords) {
  if (!CanReuseChecksum(p_pKnown, p_item)) return false;
  p_level.SetHashWords(p_item, Directory::HashWords(*p_pKnown, p_nWords), p_nWords);
  return true;
}

bool CanReuseChecksum(const Directory::stcItem* p_pKnown, const Directory::stcItem& p_item) {
  if (p_pKnown == nullptr) return false;
  const _WIN32_FIND_DATA_EXW* known = p_pKnown->pFindData;
  const _WIN32_FIND_DATA_EXW* now = p_item.pFindData;
  if ((known->dwFileAttributes & kKindBits) != (now->dwFileAttributes & kKindBits) ||
      (now->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || FindDataSize(known) != FindDataSize(now) ||
      FileTimeToUInt64(known->ftLastWriteTime) != FileTimeToUInt64(now->ftLastWriteTime) ||
      FileTimeToUInt64(known->ftCreationTime) != FileTimeToUInt64(now->ftCreationTime))
    return false;
  return true;
}

}  // namespace Quillet
