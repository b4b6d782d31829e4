#include "scan/ReferenceLevel.h"

#include <cstring>

#include "foundation/OStringFunctions.h"
#include "scan/ChecksumKind.h"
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
  return ReferenceLevel(root.pDirectory, ChecksumKindOf(p_pReference->m_cType).nWords);
}

const Entry* ReferenceLevel::Find(const char16_t* p_strName) {
  for (;;) {
    if (!m_bPeeked) {
      m_afterHead = m_cursor;
      if (!m_afterHead.Next(m_head)) return nullptr;
      m_bPeeked = true;
    }
    if (_wcsicmp(m_head.pName, p_strName) >= 0) break;
    m_cursor = m_afterHead;
    m_bPeeked = false;
  }
  // Names that differ in the case of ASCII letters alone sort together in no fixed
  // order: the exact one is searched among them, and the cursor stays at the first.
  if (_wcsicmp(m_head.pName, p_strName) != 0) return nullptr;
  if (SameName(m_head.pName, p_strName)) return &m_head;
  LevelCursor later = m_afterHead;
  while (later.Next(m_match)) {
    if (_wcsicmp(m_match.pName, p_strName) != 0) break;
    if (SameName(m_match.pName, p_strName)) return &m_match;
  }
  return nullptr;
}

bool ReuseChecksum(const Entry* p_pKnown, Directory::stcItem& p_item, Directory& p_level, uint32_t p_nWords) {
  if (!CanReuseChecksum(p_pKnown, p_item)) return false;
  p_level.SetHashWords(p_item, p_pKnown->aulWords, p_nWords);
  return true;
}

bool CanReuseChecksum(const Entry* p_pKnown, const Directory::stcItem& p_item) {
  // A file the reference could not read has no checksum to give.
  if (p_pKnown == nullptr || p_pKnown->IsNotRead()) return false;
  const WIN32_FILE_ATTRIBUTE_DATA& known = p_pKnown->head;
  const _WIN32_FIND_DATA_EXW* now = p_item.pFindData;
  if ((known.dwFileAttributes & kKindBits) != (now->dwFileAttributes & kKindBits) ||
      (now->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || p_pKnown->GetSize() != FindDataSize(now) ||
      FileTimeToUInt64(known.ftLastWriteTime) != FileTimeToUInt64(now->ftLastWriteTime) ||
      FileTimeToUInt64(known.ftCreationTime) != FileTimeToUInt64(now->ftCreationTime))
    return false;
  // A write time can be set back; the change time, inode and device cannot be, so where
  // both snapshots recorded them they must agree too.
  const ENTRY_METADATA& before = p_pKnown->meta;
  const ENTRY_METADATA& after = now->meta;
  if ((before.ulBits & after.ulBits & kMetadataIdentity) != 0 &&
      (before.ullChange != after.ullChange || before.ullInode != after.ullInode || before.ullDevice != after.ullDevice))
    return false;
  return true;
}

}  // namespace Quillet
